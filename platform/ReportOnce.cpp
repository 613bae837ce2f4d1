/*
 * Remembers only the latest subject, so problems that alternate as A, B, A print three lines; one
 * mutex spans comparison and printing.
 */
#include "platform/ReportOnce.h"

#include <cstdio>

namespace Wz {

void ReportOnce::Report(const std::string& subject, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_reported && m_subject == subject) return;
    m_reported = true;
    m_subject = subject;
    std::fprintf(stderr, "%s\n", text.c_str());
}

void ReportOnce::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_reported = false;
}

}  // namespace Wz
