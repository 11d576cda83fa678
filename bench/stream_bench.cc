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

#include "codec/codec.h"
#include "codec/kernels.h"
#include "codec/wellformed.h"
#include "stream/text_stream.h"

namespace {

constexpr long FALLBACK_SIZE = 10 * 1000 * 1000;

// The seed's two directions through the one entry: /D (EUC-JP to Shift_JIS) and /U.
Conversion seed(bool to_sjis, int translate, Verification verification = VERIFY_NONE) {
    Conversion c;
    c.from = to_sjis ? ENCODING_EUC_JP : ENCODING_SHIFT_JIS;
    c.to = to_sjis ? ENCODING_SHIFT_JIS : ENCODING_EUC_JP;
    c.lines = translate == 0 ? LINES_KEPT : to_sjis ? LINES_TO_WINDOWS : LINES_TO_UNIX;
    c.verification = verification;
    return c;
}

ConversionStatus run(const Conversion& c, const char* source, const char* target,
                     Verdict* verdict = nullptr) {
    return convert(c, source, target, {}, verdict);
}

struct Inputs {
    std::string euc;
    std::string sjis;
    std::string target;
    std::string wellformed_euc;   // the lines of `euc` that are well-formed EUC-JP
    std::string wellformed_sjis;  // and their Shift_JIS form, code page 932's as well
    std::string wellformed_utf8;  // and their UTF-8 form
    double euc_mb = 0;
    double sjis_mb = 0;
    double wellformed_euc_mb = 0;
    double wellformed_sjis_mb = 0;
    double wellformed_utf8_mb = 0;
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
        if (check_bytes(ENCODING_EUC_JP, 1, line, end - at).offence == WELL_FORMED) {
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
        in.wellformed_utf8 = prefix + ".wellformed.utf8";
        const char* given = std::getenv("KOTOBANE_BENCH_INPUT");
        bool ok = given != nullptr && given[0] != '\0'
                      ? copy_prefix(given, in.euc, -1)
                      : copy_prefix("/usr/share/edict/edict", in.euc, FALLBACK_SIZE);
        ok = ok && run(seed(true, 0), in.euc.c_str(), in.sjis.c_str()) == STATUS_OK;
        ok = ok && keep_wellformed_lines(in.euc, in.wellformed_euc);
        ok = ok &&
             run(seed(true, 0), in.wellformed_euc.c_str(), in.wellformed_sjis.c_str()) == STATUS_OK;
        Conversion to_utf8{ENCODING_EUC_JP, ENCODING_UTF8, LINES_KEPT, VERIFY_STRICT, false};
        ok = ok && run(to_utf8, in.wellformed_euc.c_str(), in.wellformed_utf8.c_str()) == STATUS_OK;
        if (!ok) {
            std::fprintf(stderr, "stream_bench: no input (set KOTOBANE_BENCH_INPUT)\n");
            std::exit(2);
        }
        in.euc_mb = megabytes(in.euc);
        in.sjis_mb = megabytes(in.sjis);
        in.wellformed_euc_mb = megabytes(in.wellformed_euc);
        in.wellformed_sjis_mb = megabytes(in.wellformed_sjis);
        in.wellformed_utf8_mb = megabytes(in.wellformed_utf8);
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

// /D on the well-formed text, with the check (strict:1) or without it (strict:0).
void BM_strict_to_sjis(benchmark::State& state, const Kernels* set) {
    select_kernels(*set);
    const Inputs& in = inputs();
    int translate = static_cast<int>(state.range(0));
    bool strict = state.range(2) != 0;
    for (auto _ : state) {
        Verdict verdict;
        ConversionStatus status = run(seed(true, translate, strict ? VERIFY_STRICT : VERIFY_NONE),
                                      in.wellformed_euc.c_str(), sink(state), &verdict);
        if (status != STATUS_OK) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    report(state, in.wellformed_euc_mb);
}

// The check alone, as --check reads the file: EUC-JP for /D, or Shift_JIS for /U (source:0).
void BM_check(benchmark::State& state, const Kernels* set) {
    select_kernels(*set);
    const Inputs& in = inputs();
    int translate = static_cast<int>(state.range(0));
    bool euc = state.range(1) != 0;
    const std::string& file = euc ? in.wellformed_euc : in.wellformed_sjis;
    for (auto _ : state) {
        Verdict verdict;
        if (run(seed(euc, translate, VERIFY_ONLY), file.c_str(), nullptr, &verdict) != STATUS_OK) {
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
void BM_bulk_check(benchmark::State& state, const Kernels* set) {
    select_kernels(*set);
    static const std::string euc = slurp(inputs().wellformed_euc);
    static const std::string sjis = slurp(inputs().wellformed_sjis);
    bool is_euc = state.range(1) != 0;
    const std::string& text = is_euc ? euc : sjis;
    int translate = static_cast<int>(state.range(0));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    for (auto _ : state) {
        WellFormedCheck check(is_euc ? ENCODING_EUC_JP : ENCODING_SHIFT_JIS, translate);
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

void BM_to_sjis(benchmark::State& state, const Kernels* set) {
    select_kernels(*set);
    const Inputs& in = inputs();
    int translate = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (run(seed(true, translate), in.euc.c_str(), sink(state)) != STATUS_OK) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    report(state, in.euc_mb);
}

void BM_to_euc(benchmark::State& state, const Kernels* set) {
    select_kernels(*set);
    const Inputs& in = inputs();
    int translate = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (run(seed(false, translate), in.sjis.c_str(), sink(state)) != STATUS_OK) {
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

// The directions through Unicode that the benchmark's rows take: CP932 to UTF-8 as /U reads
// it (CR LF to LF), UTF-8 to CP932 as /D writes it (LF to CR LF) and with its line ends kept,
// EUC-JP to UTF-8, UTF-8 to EUC-JP, Shift_JIS to UTF-8, each on the well-formed text in its
// source encoding.
struct TableCase {
    const char* name;
    Conversion conversion;
};

const TableCase TABLE_CASES[] = {
    {"cp932_to_utf8_lines", {ENCODING_CP932, ENCODING_UTF8, LINES_TO_UNIX, VERIFY_STRICT, false}},
    {"utf8_to_cp932_lines",
     {ENCODING_UTF8, ENCODING_CP932, LINES_TO_WINDOWS, VERIFY_STRICT, false}},
    {"utf8_to_cp932", {ENCODING_UTF8, ENCODING_CP932, LINES_KEPT, VERIFY_STRICT, false}},
    {"euc_to_utf8", {ENCODING_EUC_JP, ENCODING_UTF8, LINES_KEPT, VERIFY_STRICT, false}},
    {"utf8_to_euc", {ENCODING_UTF8, ENCODING_EUC_JP, LINES_KEPT, VERIFY_STRICT, false}},
    {"sjis_to_utf8", {ENCODING_SHIFT_JIS, ENCODING_UTF8, LINES_KEPT, VERIFY_STRICT, false}},
};

const std::string& text_in(Encoding e) {
    const Inputs& in = inputs();
    return e == ENCODING_EUC_JP ? in.wellformed_euc
           : e == ENCODING_UTF8 ? in.wellformed_utf8
                                : in.wellformed_sjis;
}

double megabytes_in(Encoding e) {
    const Inputs& in = inputs();
    return e == ENCODING_EUC_JP ? in.wellformed_euc_mb
           : e == ENCODING_UTF8 ? in.wellformed_utf8_mb
                                : in.wellformed_sjis_mb;
}

// A direction through Unicode with its streams, file to file (sink:0) or into /dev/null.
void BM_table(benchmark::State& state, const Kernels* set, const TableCase* c) {
    select_kernels(*set);
    const std::string& source = text_in(c->conversion.from);
    for (auto _ : state) {
        Verdict verdict;
        if (run(c->conversion, source.c_str(), sink(state), &verdict) != STATUS_OK) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    report(state, megabytes_in(c->conversion.from));
}

// The same direction judged only, as --check would (nothing written).
void BM_table_check(benchmark::State& state, const Kernels* set, const TableCase* c) {
    select_kernels(*set);
    Conversion judged = c->conversion;
    judged.verification = VERIFY_ONLY;
    const std::string& source = text_in(judged.from);
    for (auto _ : state) {
        Verdict verdict;
        if (run(judged, source.c_str(), nullptr, &verdict) != STATUS_OK) {
            state.SkipWithError("not well-formed");
            break;
        }
    }
    report(state, megabytes_in(judged.from));
}

// Recognition of a file's encoding: every reading at once, one reading of the file.
void BM_recognise(benchmark::State& state, const Kernels* set, Encoding encoding) {
    select_kernels(*set);
    const std::string& source = text_in(encoding);
    for (auto _ : state) {
        Recognition r;
        if (recognise_file(source.c_str(), nullptr, LINES_KEPT, &r) != STATUS_OK ||
            decide(r).kind != RECOGNISED_ONE) {
            state.SkipWithError("not recognised");
            break;
        }
    }
    report(state, megabytes_in(encoding));
}

// One direction through Unicode alone, in memory, one stream buffer at a time.
void BM_bulk_table(benchmark::State& state, const Kernels* set, const TableCase* c) {
    static const std::string euc = slurp(inputs().wellformed_euc);
    static const std::string sjis = slurp(inputs().wellformed_sjis);
    static const std::string utf8 = slurp(inputs().wellformed_utf8);
    const Conversion& conversion = c->conversion;
    const std::string& text = conversion.from == ENCODING_EUC_JP ? euc
                              : conversion.from == ENCODING_UTF8 ? utf8
                                                                 : sjis;
    TableConverter block = set->table[conversion.from][conversion.to];
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    std::vector<std::uint8_t> room(STREAM_BUFFER_SIZE);
    for (auto _ : state) {
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t n = std::min(STREAM_BUFFER_SIZE, text.size() - at);
            BlockResult done = block(in + at, n, room.data(), room.size(), conversion.lines);
            if (done.taken == 0) break;  // a character cut by the end of the text
            at += done.taken;
            benchmark::DoNotOptimize(room.data());
        }
        benchmark::ClobberMemory();
    }
    report(state, static_cast<double>(text.size()) / 1e6);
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

void BM_bulk_to_sjis(benchmark::State& state, const Kernels* set) {
    static const std::string text = slurp(inputs().euc);
    convert_in_memory(state, text, set->euc_to_sjis);
    report(state, inputs().euc_mb);
}

void BM_bulk_to_euc(benchmark::State& state, const Kernels* set) {
    static const std::string text = slurp(inputs().sjis);
    convert_in_memory(state, text, set->sjis_to_euc);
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
    for (const Kernels& set : kernel_sets()) {
        std::string name = std::string("/") + set.name;
        benchmark::RegisterBenchmark(("BM_bulk_to_sjis" + name).c_str(), BM_bulk_to_sjis, &set)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_bulk_to_euc" + name).c_str(), BM_bulk_to_euc, &set)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const Kernels& set : kernel_sets()) {
        std::string name = std::string("/") + set.name;
        benchmark::RegisterBenchmark(("BM_to_sjis" + name).c_str(), BM_to_sjis, &set)
            ->ArgNames({"translate", "sink"})
            ->ArgsProduct({{0, 1}, {0, 1}})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_to_euc" + name).c_str(), BM_to_euc, &set)
            ->ArgNames({"translate", "sink"})
            ->ArgsProduct({{0, 1}, {0, 1}})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const Kernels& set : kernel_sets()) {
        std::string name = std::string("/") + set.name;
        benchmark::RegisterBenchmark(("BM_strict_to_sjis" + name).c_str(), BM_strict_to_sjis, &set)
            ->ArgNames({"translate", "sink", "strict"})
            ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_check" + name).c_str(), BM_check, &set)
            ->ArgNames({"translate", "euc"})
            ->ArgsProduct({{0, 1}, {0, 1}})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_bulk_check" + name).c_str(), BM_bulk_check, &set)
            ->ArgNames({"translate", "euc"})
            ->ArgsProduct({{0, 1}, {0, 1}})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const Kernels& set : kernel_sets()) {
        std::string name = std::string("/") + set.name;
        for (const TableCase& c : TABLE_CASES) {
            std::string direction = std::string("/") + c.name;
            benchmark::RegisterBenchmark(("BM_bulk_table" + name + direction).c_str(),
                                         BM_bulk_table, &set, &c)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("BM_table" + name + direction).c_str(), BM_table, &set,
                                         &c)
                ->ArgNames({"unused", "sink"})
                ->ArgsProduct({{0}, {0, 1}})
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("BM_table_check" + name + direction).c_str(),
                                         BM_table_check, &set, &c)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        for (Encoding e : {ENCODING_EUC_JP, ENCODING_SHIFT_JIS, ENCODING_UTF8}) {
            static const char* const names[] = {"/sjis", "/euc", "/cp932", "/utf8"};
            benchmark::RegisterBenchmark(("BM_recognise" + name + names[e]).c_str(), BM_recognise,
                                         &set, e)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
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
    std::remove(in.wellformed_utf8.c_str());
    return 0;
}
