#include "ui/autorun.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <cstdio>

#include "ui/unit1.h"

namespace kestrino {

bool arm_autorun(TForm1& form) {
  const QString request = qEnvironmentVariable("KESTRINO_AUTORUN");
  if (request.isEmpty()) return false;
  const QStringList parts = request.split(QLatin1Char('|'));
  form.Edit_path->setText(parts.value(0));
  form.ComboBox1->setEditText(parts.value(1, QStringLiteral("*")));
  form.CheckBox1->setChecked(parts.value(2) == QLatin1String("words"));
  QTimer::singleShot(0, &form, [&form] {
    // A person presses Run on a window already painted: its first paint is
    // not part of the run.
    form.repaint();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    form.Button_run->click();
    std::printf("elapsed_ms %lld\n", static_cast<long long>(timer.elapsed()));
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  return true;
}

}  // namespace kestrino
