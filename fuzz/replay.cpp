// Feeds files to a fuzz harness without libFuzzer: each file named on the
// command line, or each file below each folder named there (the harness's
// seed corpus when none is named), in name order, after one empty input.
// A crash or a sanitizer report fails the run as it would fail the fuzzer.
//
// Like the test suites, the harness runs in a temporary home and runtime
// folder, so that whatever a decoder looks up or writes stays out of the
// real ones.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_REPLAY_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define VESK_REPLAY_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VESK_REPLAY_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define VESK_REPLAY_TSAN 1
#endif

#define VESK_REPLAY_MEMORY_LIMIT_MIB 3072
#define VESK_REPLAY_STRING(x) #x
#define VESK_REPLAY_TEXT(x) VESK_REPLAY_STRING(x)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace fs = std::filesystem;

// An input that makes a decoder run away with memory fails the replay, as
// it fails the fuzzer, instead of pushing the machine's other tests out.
// The sanitizers reserve far more address space than they use: under the
// address sanitizer the limit is on what is resident, under the thread
// sanitizer there is none.
#ifdef VESK_REPLAY_ASAN
extern "C" const char *__asan_default_options()
{
    return "hard_rss_limit_mb=" VESK_REPLAY_TEXT(VESK_REPLAY_MEMORY_LIMIT_MIB);
}
#endif

namespace
{
std::string s_home;

void removeHome()
{
    std::error_code ignored;
    fs::remove_all(s_home, ignored);
}

void setupHome()
{
    char templ[] = "/tmp/vesk-fuzz-XXXXXX";
    const char *root = mkdtemp(templ);
    if (!root) {
        std::perror("replay: cannot create a temporary home");
        std::exit(2);
    }
    s_home = root;
    const std::string runtime = s_home + "/run";
    ::mkdir(runtime.c_str(), 0700);
    setenv("HOME", root, 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (s_home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (s_home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (s_home + "/.cache").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (s_home + "/etc/xdg").c_str(), 1);
    setenv("XDG_DATA_DIRS", (s_home + "/usr/share:/usr/share").c_str(), 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::atexit(removeHome);
}

bool readFile(const fs::path &path, std::vector<uint8_t> *bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void run(const std::vector<uint8_t> &bytes)
{
    // A copy of exactly the input's size, so that the address sanitizer
    // catches a read past its end as it does under the fuzzer.
    uint8_t *copy = static_cast<uint8_t *>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    std::copy(bytes.begin(), bytes.end(), copy);
    LLVMFuzzerTestOneInput(copy, bytes.size());
    std::free(copy);
}
}

int main(int argc, char **argv)
{
#if !defined(VESK_REPLAY_ASAN) && !defined(VESK_REPLAY_TSAN)
    const rlim_t bytes = rlim_t(VESK_REPLAY_MEMORY_LIMIT_MIB) << 20;
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
#endif
    setupHome();

    std::vector<std::string> roots;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') {
            roots.emplace_back(argv[i]);
        }
    }
#ifdef VESK_FUZZ_CORPUS
    if (roots.empty()) {
        roots.emplace_back(VESK_FUZZ_CORPUS);
    }
#endif

    std::vector<fs::path> files;
    for (const std::string &root : roots) {
        std::error_code error;
        if (fs::is_directory(root, error)) {
            for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
                if (it->is_regular_file(error)) {
                    files.push_back(it->path());
                }
            }
        } else if (fs::is_regular_file(root, error)) {
            files.emplace_back(root);
        }
        if (error) {
            std::fprintf(stderr, "replay: cannot read %s: %s\n", root.c_str(), error.message().c_str());
            return 2;
        }
    }
    std::sort(files.begin(), files.end());

    // The fuzzer passes its own options; a harness may look at them.
    if (LLVMFuzzerInitialize) {
        LLVMFuzzerInitialize(&argc, &argv);
    }

    run({});
    for (const fs::path &file : files) {
        std::vector<uint8_t> bytes;
        if (!readFile(file, &bytes)) {
            std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
            return 2;
        }
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
        run(bytes);
    }
    std::printf("replayed %zu inputs\n", files.size() + 1);
    if (files.empty()) {
        std::fprintf(stderr, "replay: no corpus files found\n");
        return 1;
    }
    return 0;
}
