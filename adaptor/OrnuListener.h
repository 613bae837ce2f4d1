// Per-parameter lists of interested objects (the editor's controls) and a queue of pending
// parameter changes that the editor drains on its own thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "adaptor/ParameterTable.h"

class OrnuAuBase;

class OrnuListener {
public:
    using Callback = void (*)(void* userData, void* object, long parameterID, float value);

    struct Notification {
        int32_t parameterID;
        float value;  // native units
    };

    /// Pending notifications held before further ones are dropped (and made good by
    /// delivering every parameter's latest value at the next DoCallbacks).
    static constexpr size_t kQueueCapacity = 4096;

    /// count parameters; rows describe the first of them (an editor passes its effect's table).
    OrnuListener(Callback callback, void* userData, int count,
                 std::span<const ParamInfo> rows = {});
    ~OrnuListener();
    OrnuListener(const OrnuListener&) = delete;
    OrnuListener& operator=(const OrnuListener&) = delete;

    /// Editor's thread, while the interface is built. Duplicates are kept; a parameter whose
    /// table row has minimum, maximum and default all 0, or an id outside the count, takes none.
    void Add(long parameterID, void* object);
    /// Any thread, the audio thread included: never blocks, never allocates. Dropped at once
    /// for a parameter without objects, and when raised by a callback inside DoCallbacks.
    void Notify(long parameterID, float value);
    /// Editor's thread: delivers the notifications queued when it starts, in arrival order,
    /// each to the parameter's objects in order of addition. After an overflow it delivers
    /// instead each parameter's latest notified value once.
    void DoCallbacks();
    /// Editor's thread: every parameter with objects gets the effect's current value.
    void UpdateAll(OrnuAuBase* effect);
    /// Editor's thread: forgets every object and every notification queued so far, when the
    /// interface they belong to is gone. Notify goes on working throughout.
    void RemoveAllObjects();

private:
    struct Cell {
        std::atomic<size_t> sequence;
        Notification notification;
    };

    bool TryPush(const Notification& n);
    bool TryPop(size_t limit, Notification& out);
    void Deliver(int parameterID, float value);
    void DeliverLatestValues();

    Callback m_callback;
    void* m_userData;
    int m_count;
    std::span<const ParamInfo> m_rows;
    std::vector<std::vector<void*>> m_objects;          // editor's thread only
    std::unique_ptr<std::atomic<bool>[]> m_hasObjects;  // read by Notify on any thread
    std::unique_ptr<std::atomic<float>[]> m_latest;
    std::unique_ptr<std::atomic<bool>[]> m_hasLatest;

    // A bounded multi-producer, single-consumer ring: a cell is free for position p when its
    // sequence is p, and holds the notification for p when its sequence is p + 1.
    std::unique_ptr<Cell[]> m_cells;
    std::atomic<size_t> m_enqueuePos{0};
    size_t m_dequeuePos = 0;    // editor's thread only
    size_t m_discardBelow = 0;  // editor's thread only: entries older than an overflow's values
    std::atomic<bool> m_overflowed{false};
    std::atomic<std::thread::id> m_deliveringThread{};
};
