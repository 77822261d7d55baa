// kestrino-cli: the scan run of the window, driven from the command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/csv_output.h"
#include "cli/json_output.h"
#include "cli/progress_line.h"
#include "cli/terminal_text.h"
#include "cli/text_output.h"
#include "engine/base/thread_start.h"
#include "engine/words/word_tally.h"
#include "platform/atomic_file.h"
#include "platform/io_error.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Writes to stdout what `produce` hands to its sink, piece by piece. The
// first failure's reason is the one told: a full disk, a closed pipe.
int write_stdout_from(const std::function<void(const kestrino::TextSink&)>& produce) {
  int failure = 0;
  const auto note_failure = [&failure] { failure = errno != 0 ? errno : EIO; };
  produce([&](std::string_view piece) {
    errno = 0;
    if (failure == 0 && std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size()) note_failure();
  });
  errno = 0;
  if (failure == 0 && std::fflush(stdout) != 0) note_failure();
  if (failure == 0) return kExitOk;
  std::fprintf(stderr, "kestrino-cli: cannot write the output: %s\n", std::strerror(failure));
  return kExitFailure;
}

int write_stdout(const std::string& text) {
  return write_stdout_from([&text](const kestrino::TextSink& put) { put(text); });
}

int fail(kestrino::cli::ProgressLine& progress, const std::string& why) {
  progress.clear();
  std::fprintf(stderr, "kestrino-cli: %s\n", kestrino::cli::escaped_for_terminal(why).c_str());
  return kExitFailure;
}

int run(const kestrino::cli::CliOptions& options) {
  using namespace kestrino::cli;
  ProgressLine progress = ProgressLine::for_stderr();
  RunResult result;
  try {
    result = run_scan(options, progress);
  } catch (const kestrino::IoError& e) {
    // An unreadable dictionary ends the run before any entry is read.
    return fail(progress, e.what());
  } catch (const kestrino::TooManyWords& e) {
    return fail(progress, e.what());
  } catch (const kestrino::ThreadStartError& e) {
    return fail(progress, e.what());
  } catch (const std::bad_alloc&) {
    return fail(progress, "out of memory");
  } catch (const std::system_error& e) {
    return fail(progress, e.what());
  }
  const int written = write_stdout_from([&](const kestrino::TextSink& put) {
    if (options.json) {
      put_json_output(options, result, put);
    } else if (options.csv) {
      put_csv_output(options, result, put);
    } else {
      put_text_output(options, result, put);
    }
  });
  return result.any_failure ? kExitFailure : written;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrino::cli;
  CliOptions options;
  std::string error;
  switch (parse_options(argc, argv, options, error)) {
    case ParseStatus::help: return write_stdout(usage_text());
    case ParseStatus::version: return write_stdout(version_text());
    case ParseStatus::usage_error:
      std::fprintf(stderr, "kestrino-cli: %s\nTry 'kestrino-cli --help' for more information.\n",
                   escaped_for_terminal(error).c_str());
      return kExitUsage;
    case ParseStatus::run: break;
  }
  // Ctrl-C or a hang-up during --save-words or --report leaves no
  // temporary file beside the target.
  kestrino::remove_temporary_files_on_signals();
  try {
    return run(options);
  } catch (const std::bad_alloc&) {  // while the output was written
    std::fputs("kestrino-cli: out of memory\n", stderr);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "kestrino-cli: %s\n", e.what());
  }
  return kExitFailure;
}
