#include "numeric/Allocation.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

// Layout of one array indexed from lo: `front` entries precede the entry of index lo (at least
// the one spare entry, or lo entries so that base - lo stays inside the block), and `back`
// entries follow the payload so that base - lo stays inside when lo is negative.
struct Slack {
    std::size_t front;
    std::size_t back;
};

Slack SlackFor(long long lo)
{
    Slack s;
    s.front = static_cast<std::size_t>(lo > 1 ? lo : 1);
    s.back = static_cast<std::size_t>(lo < 0 ? -lo : 0);
    return s;
}

// Count of an inclusive range, or 0 when it is empty.
std::size_t Extent(int lo, int hi)
{
    long long n = static_cast<long long>(hi) - lo + 1;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// a * b with overflow test; 0 on overflow.
bool MulOk(std::size_t a, std::size_t b, std::size_t& out)
{
    return !__builtin_mul_overflow(a, b, &out);
}

// Allocates front + count + back elements of size elem; returns the block or nullptr.
void* AllocBlock(std::size_t count, Slack s, std::size_t elem, bool zero)
{
    std::size_t total = 0;
    if (__builtin_add_overflow(count, s.front, &total) ||
        __builtin_add_overflow(total, s.back, &total) || !MulOk(total, elem, total))
        return nullptr;
    if (!zero && total >= LargeBlockBytes)
        return AllocLarge(total);
    return zero ? std::calloc(total, 1) : std::malloc(total);
}

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPopulateStep = std::size_t{8} << 20;

// The helper that makes a large block's pages present, stopped before the block is freed.
struct PopulateJob {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
};

std::mutex& JobsLock()
{
    static std::mutex m;
    return m;
}

// Leaked on purpose: a job may still be registered when the program ends.
std::unordered_map<void*, std::shared_ptr<PopulateJob>>& Jobs()
{
    static auto* jobs = new std::unordered_map<void*, std::shared_ptr<PopulateJob>>;
    return *jobs;
}

void StartPopulating(void* block, std::size_t bytes)
{
    auto job = std::make_shared<PopulateJob>();
    {
        std::lock_guard<std::mutex> lock(JobsLock());
        Jobs()[block] = job;
    }
    try {
        std::thread([job, block, bytes] {
            // MADV_POPULATE_WRITE faults pages in without changing what they hold, so it may run
            // beside the caller's writes; an old kernel refuses it and the caller faults alone.
            char* p = static_cast<char*>(block);
            for (std::size_t at = 0; at < bytes && !job->stop.load(std::memory_order_relaxed);
                 at += kPopulateStep)
                if (::madvise(p + at, std::min(kPopulateStep, bytes - at), MADV_POPULATE_WRITE) !=
                    0)
                    break;
            job->done.store(true);
            job->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        job->done.store(true); // no thread: nothing to wait for
    }
}

} // namespace

void* AllocLarge(unsigned long long bytes)
{
    if (bytes < LargeBlockBytes)
        return std::malloc(static_cast<std::size_t>(bytes));
    const std::size_t rounded = (static_cast<std::size_t>(bytes) + kHugePage - 1) / kHugePage *
                                kHugePage;
    void* block = nullptr;
    if (::posix_memalign(&block, kHugePage, rounded) != 0)
        return nullptr;
    ::madvise(block, rounded, MADV_HUGEPAGE); // advice: without it the block works all the same
    StartPopulating(block, rounded);
    return block;
}

void FreeLarge(void* block)
{
    if (!block)
        return;
    std::shared_ptr<PopulateJob> job;
    {
        std::lock_guard<std::mutex> lock(JobsLock());
        auto it = Jobs().find(block);
        if (it != Jobs().end()) {
            job = std::move(it->second);
            Jobs().erase(it);
        }
    }
    if (job) {
        job->stop.store(true);
        job->done.wait(false);
    }
    std::free(block);
}

namespace {

template <typename T> T** AllocMatrixOf(int nrl, int nrh, int ncl, int nch, bool exitOnFailure)
{
    std::size_t nrow = Extent(nrl, nrh), ncol = Extent(ncl, nch), cells = 0;
    if (nrow == 0 || ncol == 0 || !MulOk(nrow, ncol, cells)) {
        if (exitOnFailure)
            AllocFailure("allocation failure in dmatrix()");
        return nullptr;
    }
    Slack rs = SlackFor(nrl), cs = SlackFor(ncl);
    auto* rows = static_cast<T**>(AllocBlock(nrow, rs, sizeof(T*), false));
    if (!rows) {
        if (exitOnFailure)
            AllocFailure("allocation failure in dmatrix()");
        return nullptr;
    }
    auto* data = static_cast<T*>(AllocBlock(cells, cs, sizeof(T), true));
    if (!data) {
        std::free(rows);
        if (exitOnFailure)
            AllocFailure("allocation failure 2 in dmatrix()");
        return nullptr;
    }
    // base pointers: indexing with nrl / ncl reaches the first payload entry
    T** m = rows + rs.front - nrl;
    m[nrl] = data + cs.front - ncl;
    for (int i = nrl + 1; i <= nrh; ++i)
        m[i] = m[i - 1] + ncol;
    return m;
}

template <typename T> void FreeMatrixOf(T** m, int nrl, int ncl)
{
    if (!m)
        return;
    std::free(m[nrl] + ncl - SlackFor(ncl).front);
    std::free(m + nrl - SlackFor(nrl).front);
}

} // namespace

void AllocFailure(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::_Exit(10);
}

float** AllocMatrix(int nrl, int nrh, int ncl, int nch)
{
    return AllocMatrixOf<float>(nrl, nrh, ncl, nch, false);
}

void FreeMatrix(float** m, int nrl, int, int ncl, int)
{
    FreeMatrixOf(m, nrl, ncl);
}

int** AllocIntMatrix(int nrl, int nrh, int ncl, int nch)
{
    return AllocMatrixOf<int>(nrl, nrh, ncl, nch, true);
}

void FreeIntMatrix(int** m, int nrl, int, int ncl, int)
{
    FreeMatrixOf(m, nrl, ncl);
}

unsigned long long TensorDataBytes(int nrl, int nrh, int ncl, int nch, int ndl, int ndh)
{
    std::size_t nrow = Extent(nrl, nrh), ncol = Extent(ncl, nch), ndep = Extent(ndl, ndh);
    std::size_t n = 0;
    if (nrow == 0 || ncol == 0 || ndep == 0 || !MulOk(nrow, ncol, n) || !MulOk(n, ndep, n) ||
        !MulOk(n + 1, sizeof(float), n))
        return 0;
    return n;
}

float*** f3tensor(int nrl, int nrh, int ncl, int nch, int ndl, int ndh)
{
    std::size_t nrow = Extent(nrl, nrh), ncol = Extent(ncl, nch), ndep = Extent(ndl, ndh);
    std::size_t planes = 0, cells = 0;
    if (nrow == 0 || ncol == 0 || ndep == 0 || !MulOk(nrow, ncol, planes) ||
        !MulOk(planes, ndep, cells))
        AllocFailure("allocation failure 1 in f3tensor()");

    Slack is = SlackFor(nrl), js = SlackFor(ncl), ks = SlackFor(ndl);
    auto* top = static_cast<float***>(AllocBlock(nrow, is, sizeof(float**), false));
    if (!top)
        AllocFailure("allocation failure 1 in f3tensor()");
    auto* rows = static_cast<float**>(AllocBlock(planes, js, sizeof(float*), false));
    if (!rows)
        AllocFailure("allocation failure 2 in f3tensor()");
    auto* data = static_cast<float*>(AllocBlock(cells, ks, sizeof(float), false));
    if (!data)
        AllocFailure("allocation failure 3 in f3tensor()");

    float*** t = top + is.front - nrl;
    t[nrl] = rows + js.front - ncl;
    t[nrl][ncl] = data + ks.front - ndl;
    for (int j = ncl + 1; j <= nch; ++j)
        t[nrl][j] = t[nrl][j - 1] + ndep;
    for (int i = nrl + 1; i <= nrh; ++i) {
        t[i] = t[i - 1] + ncol;
        t[i][ncl] = t[i - 1][ncl] + ncol * ndep;
        for (int j = ncl + 1; j <= nch; ++j)
            t[i][j] = t[i][j - 1] + ndep;
    }
    return t;
}

void FreeTensor3(float*** t, int nrl, int, int ncl, int, int ndl, int)
{
    if (!t)
        return;
    FreeLarge(t[nrl][ncl] + ndl - SlackFor(ndl).front);
    std::free(t[nrl] + ncl - SlackFor(ncl).front);
    std::free(t + nrl - SlackFor(nrl).front);
}
