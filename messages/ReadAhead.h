#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "messages/Statement.h"
#include "messages/TranscriptRow.h"

namespace quillo {

// The rows of the transcript's statement, stepped on a thread of their own a few batches ahead of
// the one that makes lines of them: the library's reading and the lines' making go on side by
// side. Each batch holds copies of its rows; a bounded number wait, so memory stays small.
class ReadAhead
{
public:
    // Starts stepping `rows`, which nothing else touches until this is gone. Only the rows whose
    // raw date (the first column) is `wanted` are copied and given.
    ReadAhead(Statement& rows, std::function<bool(qint64)> wanted);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next row, valid until the next call; nullptr once the rows have ended.
    const TranscriptRow* next();

    // Whether the rows ended in a failed step rather than at their end; known once next() gave nullptr.
    bool failed() const { return m_failed; }

private:
    // Where a copied view lies in its batch's bytes.
    struct Span
    {
        qsizetype at = 0;
        qsizetype size = 0;
    };

    struct Batch
    {
        std::vector<char> bytes;
        std::vector<TranscriptRow> rows;  // their views are set once the batch is full
        std::vector<std::array<Span, 4>> spans;  // text, attributed body, handle, MIME type
    };

    void read();
    static void copy(Batch& batch, const TranscriptRow& row);
    static void resolve(Batch& batch);
    // Hands a batch over, waiting while enough are ahead; false once the reader is asked to stop.
    bool handOver(Batch& batch);

    Statement& m_rows;
    const std::function<bool(qint64)> m_wanted;
    std::mutex m_mutex;
    std::condition_variable m_filled;
    std::condition_variable m_taken;
    std::deque<Batch> m_full;
    std::vector<Batch> m_spare;
    bool m_ended = false;
    bool m_failed = false;
    std::atomic<bool> m_stop = false;
    Batch m_current;
    size_t m_at = 0;
    std::thread m_reader;
};

}  // namespace quillo
