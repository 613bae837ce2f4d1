// A problem said once on the standard error stream while it lasts: every instance of a
// session meets the same broken preference, and one line tells the user more than one per
// instance. The same subject is not reported again until Clear (the problem went away).
#pragma once

#include <mutex>
#include <string>

namespace Wz {

class ReportOnce {
public:
    /// Any thread. Prints text and a line end unless this subject was reported last and
    /// not cleared since.
    void Report(const std::string& subject, const std::string& text);
    /// Any thread. The next Report prints again, whatever its subject.
    void Clear();

private:
    std::mutex m_lock;
    std::string m_subject;    // guarded by m_lock
    bool m_reported = false;  // guarded by m_lock
};

}  // namespace Wz
