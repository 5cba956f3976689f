/*
 * Reads a statement's rows on a thread of its own while the caller works on earlier ones. The
 * reader copies wanted rows into a batch and queues it once full; next() walks the current batch
 * and takes another when that is used up. Used batches go back to the reader for refilling, and
 * m_mutex guards the queue, the spares and the end flags. While the reader runs, the statement
 * must be left to it.
 */
#include "messages/ReadAhead.h"

#include <utility>

namespace quillo {

namespace {

// A batch is handed over at this many rows or bytes, whichever comes first, and at most this
// many full batches wait for the lines to be made of them.
constexpr size_t rowsPerBatch = 2048;
constexpr size_t bytesPerBatch = size_t(1) << 20;
constexpr size_t batchesAhead = 4;

}  // namespace

ReadAhead::ReadAhead(Statement& rows, std::function<bool(qint64)> wanted)
    : m_rows(rows)
    , m_wanted(std::move(wanted))
    , m_reader([this] { read(); })
{
}

ReadAhead::~ReadAhead()
{
    {
        // Setting the flag under the mutex keeps a reader that has just tested its wait condition
        // from missing the wake-up.
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_taken.notify_one();
    m_reader.join();
}

const TranscriptRow* ReadAhead::next()
{
    while (m_at >= m_current.rows.size()) {
        std::unique_lock lock(m_mutex);
        // Rows returned from this batch end here, as the reader may now overwrite their bytes.
        m_spare.push_back(std::move(m_current));
        m_filled.wait(lock, [this] { return !m_full.empty() || m_ended; });
        if (m_full.empty()) {
            m_current = {};
            return nullptr;
        }
        m_current = std::move(m_full.front());
        m_full.pop_front();
        m_at = 0;
        lock.unlock();
        m_taken.notify_one();
    }
    return &m_current.rows[m_at++];
}

void ReadAhead::read()
{
    Batch batch;
    bool more = true;
    while (more && !m_stop.load(std::memory_order_relaxed) && m_rows.next()) {
        if (!m_wanted(m_rows.integer(0))) {
            continue;
        }
        copy(batch, transcriptRow(m_rows));
        if (batch.rows.size() >= rowsPerBatch || batch.bytes.size() >= bytesPerBatch) {
            more = handOver(batch);
        }
    }
    // Passes on the last, partly filled batch; an empty one is not queued.
    handOver(batch);
    {
        const std::lock_guard lock(m_mutex);
        m_ended = true;
        m_failed = m_rows.failed();
    }
    m_filled.notify_one();
}

void ReadAhead::copy(Batch& batch, const TranscriptRow& row)
{
    std::array<Span, 4> spans;
    const QByteArrayView views[] = { row.text, row.attributed, row.handle, row.mimeType };
    for (size_t i = 0; i < spans.size(); ++i) {
        spans[i] = { static_cast<qsizetype>(batch.bytes.size()), views[i].size() };
        batch.bytes.insert(batch.bytes.end(), views[i].begin(), views[i].end());
    }
    batch.rows.push_back(row);
    batch.spans.push_back(spans);
}

// Views are made only once the batch is complete, because growing its bytes can move the buffer;
// until then offsets and sizes stand in for them.
void ReadAhead::resolve(Batch& batch)
{
    const char* const base = batch.bytes.data();
    for (size_t i = 0; i < batch.rows.size(); ++i) {
        const auto view = [&](size_t which) {
            const Span& span = batch.spans[i][which];
            return QByteArrayView(base + span.at, span.size);
        };
        TranscriptRow& row = batch.rows[i];
        row.text = view(0);
        row.attributed = view(1);
        row.handle = view(2);
        row.mimeType = view(3);
    }
}

bool ReadAhead::handOver(Batch& batch)
{
    resolve(batch);
    std::unique_lock lock(m_mutex);
    // With four batches queued, the reader sleeps until next() takes one or the destructor sets
    // m_stop.
    m_taken.wait(lock, [this] { return m_full.size() < batchesAhead || m_stop; });
    if (m_stop) {
        return false;
    }
    if (!batch.rows.empty()) {
        m_full.push_back(std::move(batch));
    }
    batch = {};
    if (!m_spare.empty()) {
        batch = std::move(m_spare.back());
        m_spare.pop_back();
        batch.bytes.clear();
        batch.rows.clear();
        batch.spans.clear();
    }
    lock.unlock();
    m_filled.notify_one();
    return true;
}

}  // namespace quillo
