// The window, timed: fills in the folder, the mask and the check box, waits
// until the window is painted (as a person would), presses "Run", waits for
// the run's end and prints "elapsed_ms N" for the run alone, "peak_kib N"
// for the process's peak memory and "max_wait_ms N" for the longest that an
// event waited during the run: a timer asks every 10 ms, and any lateness
// past that is time the event loop was busy with something else. A
// bench-only program: the installed window has no such switch.
//   window_bench FOLDER MASK [words|nowords] [DICTIONARY]
// KESTRINO_BENCH_START_DELAY_MS, when set, waits that long before "Run".
// KESTRINO_BENCH_FILTER, when set, is typed into the word filter once the
// run is over; "filter_max_wait_ms N" then gives the longest wait until the
// rows it asks for are shown.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "ui/dialogs.h"
#include "ui/unit1.h"

namespace {

// No person is there to answer: every box is answered at once, every file
// dialog cancelled.
class AnsweringDialogs : public kestrino::Dialogs {
 public:
  Answer messageBox(QWidget*, const QString&, const QString&, Buttons buttons, Icon) override {
    return buttons == Buttons::yesNo ? Answer::no : Answer::ok;
  }
  std::optional<QString> openFile(QWidget*, const QString&) override { return std::nullopt; }
  std::optional<QString> saveFile(QWidget*, const QStringList&, QString*) override { return std::nullopt; }
};

long peakKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FOLDER MASK [words|nowords] [DICTIONARY]\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  AnsweringDialogs dialogs;
  kestrino::Services services;
  services.dialogs = &dialogs;
  kestrino::TForm1 form(services);
  form.Edit_path->setText(QFile::decodeName(argv[1]));
  form.ComboBox1->setEditText(QFile::decodeName(argv[2]));
  form.CheckBox1->setChecked(argc > 3 && std::strcmp(argv[3], "words") == 0);
  if (argc > 4) form.Edit_word->setText(QFile::decodeName(argv[4]));

  using Clock = std::chrono::steady_clock;
  constexpr auto kPing = std::chrono::milliseconds(10);
  Clock::time_point lastPing{};
  Clock::duration longestWait{};
  qint64 longestWaitEnd = 0;  // ms into the run
  QElapsedTimer timer;
  QTimer ping;
  ping.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ping, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    if (lastPing != Clock::time_point{} && now - lastPing - kPing > longestWait) {
      longestWait = now - lastPing - kPing;
      longestWaitEnd = timer.elapsed();
    }
    lastPing = now;
  });
  form.show();
  // The run goes on beside the event loop once "Run" returns: it is timed
  // to its end.
  const QString filter = qEnvironmentVariable("KESTRINO_BENCH_FILTER");
  QTimer settled;
  QObject::connect(&settled, &QTimer::timeout, [&] {
    if (!form.rowsSettled()) return;
    const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(longestWait).count();
    std::printf("filter_max_wait_ms %.1f\n", waited / 1000.0);
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  QObject::connect(&form, &kestrino::TForm1::runFinished, &form, [&] {
    const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(longestWait).count();
    std::printf("elapsed_ms %lld\npeak_kib %ld\nmax_wait_ms %.1f\nmax_wait_end_ms %lld\n",
                static_cast<long long>(timer.elapsed()), peakKib(), waited / 1000.0,
                static_cast<long long>(longestWaitEnd));
    std::fflush(stdout);
    if (filter.isEmpty()) {
      QCoreApplication::quit();
      return;
    }
    // After the rows are laid out, as a person types once they show.
    QTimer::singleShot(500, &form, [&] {
      longestWait = {};
      form.Edit_filter->setText(filter);
      settled.start(5);
    });
  });
  // A client on the accessibility bus needs a moment to find the window
  // before the run it watches starts.
  const int startDelayMs = qEnvironmentVariableIntValue("KESTRINO_BENCH_START_DELAY_MS");
  QTimer::singleShot(startDelayMs, &form, [&] {
    form.repaint();
    QCoreApplication::processEvents();
    timer.start();
    ping.start(kPing);
    form.Button_run->click();
  });
  return QApplication::exec();
}
