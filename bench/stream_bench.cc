// The converters with their streams alone, in MB/s of input: each direction in binary mode
// (/C) and with line ends translated, from a file in the page cache into a file beside it
// (sink:0) or into /dev/null (sink:1), which leaves out the file system's cost of writing. A
// plain per-byte copy through the streams gives the cost of the streams without conversion.
// Each converter alone (BM_bulk_*) converts the text in memory, one stream buffer at a time,
// through its bulk path. Every case runs once for each bulk path that the machine has (the
// vector ones and the scalar one), which the name shows.
//
// The well-formedness check: /D with it and without it (strict:1 and strict:0) on the same
// text, the check alone through its one reading of the file (BM_check), a plain copy of the
// file through the streams beside it (BM_stream_copy), and the check alone in memory
// (BM_bulk_check). These cases use the lines of the input that are well-formed EUC-JP, so that
// the check reads the whole text; each runs on the check path of the same name as its bulk
// path (the scalar one where there is none).
//
// KOTOBANE_BENCH_INPUT names an EUC-JP text (else the start of /usr/share/edict/edict is
// used) and KOTOBANE_BENCH_DIR the directory for the files made here (else /tmp).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/bulk.h"
#include "codec/codec.h"
#include "codec/wellformed.h"
#include "stream/text_stream.h"

namespace {

constexpr long FALLBACK_SIZE = 10 * 1000 * 1000;

struct Inputs {
    std::string euc;
    std::string sjis;
    std::string target;
    std::string wellformed_euc;   // the lines of `euc` that are well-formed EUC-JP
    std::string wellformed_sjis;  // and their Shift_JIS form
    double euc_mb = 0;
    double sjis_mb = 0;
    double wellformed_euc_mb = 0;
    double wellformed_sjis_mb = 0;
};

double megabytes(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? static_cast<double>(info.st_size) / 1e6 : 0;
}

// Copies up to `limit` bytes (all when negative) from `from` to `to`; false on a failure.
bool copy_prefix(const char* from, const std::string& to, long limit) {
    std::FILE* in = std::fopen(from, "rb");
    std::FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = in != nullptr && out != nullptr;
    static char buffer[1 << 16];
    long left = limit;
    while (ok && left != 0) {
        std::size_t want = sizeof buffer;
        if (left > 0 && static_cast<long>(want) > left) want = static_cast<std::size_t>(left);
        std::size_t got = std::fread(buffer, 1, want, in);
        if (got == 0) break;
        ok = std::fwrite(buffer, 1, got, out) == got;
        if (left > 0) left -= static_cast<long>(got);
    }
    if (in != nullptr) std::fclose(in);
    if (out != nullptr && std::fclose(out) != 0) ok = false;
    return ok;
}

std::string slurp(const std::string& path);
bool spill(const std::string& path, const std::string& bytes);

// The lines of an EUC-JP file that are well-formed, line ends translated or not.
bool keep_wellformed_lines(const std::string& from, const std::string& to) {
    std::string text = slurp(from);
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const auto* line = reinterpret_cast<const std::uint8_t*>(text.data() + at);
        if (check_bytes(SOURCE_EUC_JP, 1, line, end - at).offence == WELL_FORMED) {
            kept.append(text, at, end - at);
        }
        at = end;
    }
    return !kept.empty() && spill(to, kept);
}

const Inputs& inputs() {
    static Inputs made = [] {
        Inputs in;
        const char* dir = std::getenv("KOTOBANE_BENCH_DIR");
        std::string prefix = std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") +
                             "/stream-bench-" + std::to_string(::getpid());
        in.euc = prefix + ".euc";
        in.sjis = prefix + ".sjis";
        in.target = prefix + ".out";
        in.wellformed_euc = prefix + ".wellformed.euc";
        in.wellformed_sjis = prefix + ".wellformed.sjis";
        const char* given = std::getenv("KOTOBANE_BENCH_INPUT");
        bool ok = given != nullptr && given[0] != '\0'
                      ? copy_prefix(given, in.euc, -1)
                      : copy_prefix("/usr/share/edict/edict", in.euc, FALLBACK_SIZE);
        ok = ok && convert_to_sjis(0, in.euc.c_str(), in.sjis.c_str()) == STATUS_OK;
        ok = ok && keep_wellformed_lines(in.euc, in.wellformed_euc);
        ok = ok &&
             convert_to_sjis(0, in.wellformed_euc.c_str(), in.wellformed_sjis.c_str()) == STATUS_OK;
        if (!ok) {
            std::fprintf(stderr, "stream_bench: no input (set KOTOBANE_BENCH_INPUT)\n");
            std::exit(2);
        }
        in.euc_mb = megabytes(in.euc);
        in.sjis_mb = megabytes(in.sjis);
        in.wellformed_euc_mb = megabytes(in.wellformed_euc);
        in.wellformed_sjis_mb = megabytes(in.wellformed_sjis);
        return in;
    }();
    return made;
}

void report(benchmark::State& state, double mb) {
    state.counters["MB/s"] = benchmark::Counter(mb, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * mb * 1e6));
}

const char* sink(const benchmark::State& state) {
    return state.range(1) != 0 ? "/dev/null" : inputs().target.c_str();
}

std::string slurp(const std::string& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    static char chunk[1 << 16];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        bytes.append(chunk, got);
    }
    std::fclose(file);
    return bytes;
}

bool spill(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// The check path of the bulk path's name, else the scalar one.
void select_paths(const BulkPath* path) {
    select_bulk_path(*path);
    const CheckPath* chosen = &SCALAR_CHECK_PATH;
    for (const CheckPath& check : check_paths()) {
        if (std::string(check.name) == path->name) chosen = &check;
    }
    select_check_path(*chosen);
}

// /D on the well-formed text, with the check (strict:1) or without it (strict:0).
void BM_strict_to_sjis(benchmark::State& state, const BulkPath* path) {
    select_paths(path);
    const Inputs& in = inputs();
    int translate = static_cast<int>(state.range(0));
    bool strict = state.range(2) != 0;
    for (auto _ : state) {
        Verdict verdict;
        ConversionStatus status =
            strict ? convert_to_sjis_strict(translate, in.wellformed_euc.c_str(), sink(state), {},
                                            &verdict)
                   : convert_to_sjis(translate, in.wellformed_euc.c_str(), sink(state));
        if (status != STATUS_OK) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    report(state, in.wellformed_euc_mb);
}

// The check alone, as --check reads the file: EUC-JP for /D, or Shift_JIS for /U (source:0).
void BM_check(benchmark::State& state, const BulkPath* path) {
    select_paths(path);
    const Inputs& in = inputs();
    int translate = static_cast<int>(state.range(0));
    bool euc = state.range(1) != 0;
    const std::string& file = euc ? in.wellformed_euc : in.wellformed_sjis;
    for (auto _ : state) {
        Verdict verdict;
        if (check_file(euc ? SOURCE_EUC_JP : SOURCE_SHIFT_JIS, translate, file.c_str(), nullptr,
                       &verdict) != STATUS_OK) {
            state.SkipWithError("check failed");
            break;
        }
    }
    report(state, euc ? in.wellformed_euc_mb : in.wellformed_sjis_mb);
}

// A plain copy of the well-formed text through the streams, a buffer at a time: what one
// reading and one writing of the file cost.
void BM_stream_copy(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        TextStream* source = open_stream(in.wellformed_euc.c_str(), "rb");
        TextStream* target = open_stream(sink(state), "wb");
        bool ok = source != nullptr && target != nullptr;
        for (int b; ok && (b = read_byte(source)) >= 0;) {
            ok = write_byte(target, static_cast<unsigned char>(b)) == 0;
            const unsigned char* bytes;
            unsigned char* room;
            std::size_t n = std::min(buffered_input(source, &bytes), output_room(target, &room));
            std::memcpy(room, bytes, n);
            take_input(source, n);
            fill_output(target, n);
        }
        if (source != nullptr) close_stream(source);
        if (target != nullptr && close_stream(target) != 0) ok = false;
        if (!ok) {
            state.SkipWithError("copy failed");
            break;
        }
    }
    report(state, in.wellformed_euc_mb);
}

// The check alone in memory, one stream buffer at a time.
void BM_bulk_check(benchmark::State& state, const BulkPath* path) {
    select_paths(path);
    static const std::string euc = slurp(inputs().wellformed_euc);
    static const std::string sjis = slurp(inputs().wellformed_sjis);
    bool is_euc = state.range(1) != 0;
    const std::string& text = is_euc ? euc : sjis;
    int translate = static_cast<int>(state.range(0));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    for (auto _ : state) {
        WellFormedCheck check(is_euc ? SOURCE_EUC_JP : SOURCE_SHIFT_JIS, translate);
        for (std::size_t at = 0; at < text.size(); at += STREAM_BUFFER_SIZE) {
            check.see(bytes + at, std::min(STREAM_BUFFER_SIZE, text.size() - at));
        }
        check.finish();
        if (check.failed()) {
            state.SkipWithError("not well-formed");
            break;
        }
        benchmark::DoNotOptimize(check.verdict());
    }
    report(state, static_cast<double>(text.size()) / 1e6);
}

void BM_to_sjis(benchmark::State& state, const BulkPath* path) {
    select_bulk_path(*path);
    const Inputs& in = inputs();
    int translate = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (convert_to_sjis(translate, in.euc.c_str(), sink(state)) != STATUS_OK) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    report(state, in.euc_mb);
}

void BM_to_euc(benchmark::State& state, const BulkPath* path) {
    select_bulk_path(*path);
    const Inputs& in = inputs();
    int translate = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (convert_to_euc(translate, in.sjis.c_str(), sink(state)) != STATUS_OK) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    report(state, in.sjis_mb);
}

// The streams alone: every byte through read_byte and write_byte, binary mode.
void BM_per_byte_copy(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        TextStream* source = open_stream(in.euc.c_str(), "rb");
        TextStream* target = open_stream(sink(state), "wb");
        bool ok = source != nullptr && target != nullptr;
        for (int b; ok && (b = read_byte(source)) >= 0;) {
            ok = write_byte(target, static_cast<unsigned char>(b)) == 0;
        }
        if (source != nullptr) close_stream(source);
        if (target != nullptr && close_stream(target) != 0) ok = false;
        if (!ok) {
            state.SkipWithError("copy failed");
            break;
        }
    }
    report(state, in.euc_mb);
}

// One converter alone: the whole text in memory, one stream buffer of input and of room at a
// time, as the streams hand them over; a character cut by the end of a buffer starts the next.
void convert_in_memory(benchmark::State& state, const std::string& text, BlockConverter block) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    std::vector<std::uint8_t> room(STREAM_BUFFER_SIZE);
    std::size_t written = 0;
    for (auto _ : state) {
        std::size_t at = 0;
        written = 0;
        while (at < text.size()) {
            std::size_t n = std::min(STREAM_BUFFER_SIZE, text.size() - at);
            BlockResult done = block(in + at, n, room.data(), room.size());
            if (done.taken == 0) break;  // a character cut by the end of the text
            at += done.taken;
            written += done.written;
            benchmark::DoNotOptimize(room.data());
        }
        benchmark::ClobberMemory();
    }
    state.counters["written MB"] = static_cast<double>(written) / 1e6;
}

void BM_bulk_to_sjis(benchmark::State& state, const BulkPath* path) {
    static const std::string text = slurp(inputs().euc);
    convert_in_memory(state, text, path->euc_to_sjis);
    report(state, inputs().euc_mb);
}

void BM_bulk_to_euc(benchmark::State& state, const BulkPath* path) {
    static const std::string text = slurp(inputs().sjis);
    convert_in_memory(state, text, path->sjis_to_euc);
    report(state, inputs().sjis_mb);
}
BENCHMARK(BM_per_byte_copy)
    ->ArgNames({"translate", "sink"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_stream_copy)
    ->ArgNames({"translate", "sink"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    for (const BulkPath& path : bulk_paths()) {
        std::string name = std::string("/") + path.name;
        benchmark::RegisterBenchmark(("BM_bulk_to_sjis" + name).c_str(), BM_bulk_to_sjis, &path)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_bulk_to_euc" + name).c_str(), BM_bulk_to_euc, &path)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const BulkPath& path : bulk_paths()) {
        std::string name = std::string("/") + path.name;
        benchmark::RegisterBenchmark(("BM_to_sjis" + name).c_str(), BM_to_sjis, &path)
            ->ArgNames({"translate", "sink"})
            ->ArgsProduct({{0, 1}, {0, 1}})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_to_euc" + name).c_str(), BM_to_euc, &path)
            ->ArgNames({"translate", "sink"})
            ->ArgsProduct({{0, 1}, {0, 1}})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const BulkPath& path : bulk_paths()) {
        std::string name = std::string("/") + path.name;
        benchmark::RegisterBenchmark(("BM_strict_to_sjis" + name).c_str(), BM_strict_to_sjis, &path)
            ->ArgNames({"translate", "sink", "strict"})
            ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_check" + name).c_str(), BM_check, &path)
            ->ArgNames({"translate", "euc"})
            ->ArgsProduct({{0, 1}, {0, 1}})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_bulk_check" + name).c_str(), BM_bulk_check, &path)
            ->ArgNames({"translate", "euc"})
            ->ArgsProduct({{0, 1}, {0, 1}})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Inputs& in = inputs();
    std::remove(in.euc.c_str());
    std::remove(in.sjis.c_str());
    std::remove(in.target.c_str());
    std::remove(in.wellformed_euc.c_str());
    std::remove(in.wellformed_sjis.c_str());
    return 0;
}
