// Waiting for something another thread of the module does (a port opening, a script timer
// firing): polled, with a generous limit that only bounds a hang, never a judged duration.
#pragma once

#include <chrono>
#include <thread>

namespace host {

template <typename Condition>
bool WaitFor(Condition&& condition, double limitSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace host
