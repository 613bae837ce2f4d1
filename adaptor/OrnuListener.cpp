#include "adaptor/OrnuListener.h"

#include <algorithm>

#include "adaptor/OrnuAuBase.h"
#include "adaptor/ParameterTable.h"

static_assert((OrnuListener::kQueueCapacity & (OrnuListener::kQueueCapacity - 1)) == 0,
              "the ring indexes by masking");

OrnuListener::OrnuListener(Callback callback, void* userData, int count,
                           std::span<const ParamInfo> rows)
    : m_callback(callback),
      m_userData(userData),
      m_count(count > 0 ? count : 0),
      m_rows(rows),
      m_objects(size_t(m_count)),
      m_hasObjects(new std::atomic<bool>[size_t(m_count)]),
      m_latest(new std::atomic<float>[size_t(m_count)]),
      m_hasLatest(new std::atomic<bool>[size_t(m_count)]),
      m_cells(new Cell[kQueueCapacity]) {
    for (int i = 0; i < m_count; ++i) {
        m_hasObjects[i].store(false, std::memory_order_relaxed);
        m_latest[i].store(0.0f, std::memory_order_relaxed);
        m_hasLatest[i].store(false, std::memory_order_relaxed);
    }
    for (size_t i = 0; i < kQueueCapacity; ++i)
        m_cells[i].sequence.store(i, std::memory_order_relaxed);
}

OrnuListener::~OrnuListener() = default;

void OrnuListener::Add(long parameterID, void* object) {
    if (parameterID < 0 || parameterID >= m_count) return;
    if (size_t(parameterID) < m_rows.size()) {
        const ParamInfo& row = m_rows[size_t(parameterID)];
        if (row.minValue == 0 && row.maxValue == 0 && row.defaultValue == 0) return;
    }
    m_objects[size_t(parameterID)].push_back(object);
    m_hasObjects[parameterID].store(true, std::memory_order_release);
}

void OrnuListener::Notify(long parameterID, float value) {
    if (parameterID < 0 || parameterID >= m_count) return;
    if (!m_hasObjects[parameterID].load(std::memory_order_acquire)) return;
    // The latest value is what an overflow falls back on; it is stored before the queue
    // entry, so a DoCallbacks that has taken the entry also sees this value or a newer one.
    m_latest[parameterID].store(value, std::memory_order_relaxed);
    m_hasLatest[parameterID].store(true, std::memory_order_release);
    // A change made by a callback would otherwise be fed back to the controls again.
    if (m_deliveringThread.load(std::memory_order_relaxed) == std::this_thread::get_id()) return;
    if (!TryPush({int32_t(parameterID), value}))
        m_overflowed.store(true, std::memory_order_release);
}

void OrnuListener::DoCallbacks() {
    m_deliveringThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    Notification n;
    if (m_overflowed.exchange(false, std::memory_order_acq_rel)) {
        // The queue has lost changes: bring every control to the latest value instead. Every
        // entry claimed before this snapshot is no newer than the values read after it, so
        // such entries are dropped, now or when their producer has finished writing them.
        m_discardBelow = m_enqueuePos.load(std::memory_order_acquire);
        while (TryPop(m_discardBelow, n)) {
        }
        DeliverLatestValues();
    } else {
        // Only what was queued when delivery began; later entries (from other threads) wait
        // for the next call.
        const size_t limit = m_enqueuePos.load(std::memory_order_acquire);
        while (TryPop(limit, n))
            if (m_dequeuePos > m_discardBelow) Deliver(n.parameterID, n.value);
    }
    m_deliveringThread.store(std::thread::id(), std::memory_order_relaxed);
}

void OrnuListener::UpdateAll(OrnuAuBase* effect) {
    const int count = std::min(m_count, int(effect->getNumParams()));
    for (int i = 0; i < count; ++i)
        if (!m_objects[size_t(i)].empty()) Deliver(i, effect->GetCurrentProgram()->GetParameter(i));
}

void OrnuListener::RemoveAllObjects() {
    for (int i = 0; i < m_count; ++i) {
        m_hasObjects[i].store(false, std::memory_order_release);
        m_hasLatest[i].store(false, std::memory_order_relaxed);
        m_objects[size_t(i)].clear();
    }
    // Entries still being written are dropped when DoCallbacks reaches them.
    m_overflowed.store(false, std::memory_order_relaxed);
    m_discardBelow = m_enqueuePos.load(std::memory_order_acquire);
    Notification n;
    while (TryPop(m_discardBelow, n)) {
    }
}

void OrnuListener::Deliver(int parameterID, float value) {
    for (void* object : m_objects[size_t(parameterID)])
        m_callback(m_userData, object, parameterID, value);
}

void OrnuListener::DeliverLatestValues() {
    for (int i = 0; i < m_count; ++i)
        if (m_hasLatest[i].load(std::memory_order_acquire))
            Deliver(i, m_latest[i].load(std::memory_order_relaxed));
}

bool OrnuListener::TryPush(const Notification& n) {
    size_t pos = m_enqueuePos.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = m_cells[pos & (kQueueCapacity - 1)];
        const size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const intptr_t diff = intptr_t(sequence) - intptr_t(pos);
        if (diff == 0) {
            // Release: a consumer that reads the position also sees the latest value stored
            // before it was claimed.
            if (m_enqueuePos.compare_exchange_weak(pos, pos + 1, std::memory_order_release,
                                                   std::memory_order_relaxed)) {
                cell.notification = n;
                cell.sequence.store(pos + 1, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            return false;  // full: the consumer has not freed this cell yet
        } else {
            pos = m_enqueuePos.load(std::memory_order_relaxed);
        }
    }
}

bool OrnuListener::TryPop(size_t limit, Notification& out) {
    if (m_dequeuePos >= limit) return false;
    Cell& cell = m_cells[m_dequeuePos & (kQueueCapacity - 1)];
    // A producer may have claimed the position without having filled it yet: wait for the
    // next call rather than spin.
    if (cell.sequence.load(std::memory_order_acquire) != m_dequeuePos + 1) return false;
    out = cell.notification;
    cell.sequence.store(m_dequeuePos + kQueueCapacity, std::memory_order_release);
    ++m_dequeuePos;
    return true;
}
