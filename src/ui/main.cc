#include <QApplication>

#include "ui/unit1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kestrino::Services services;
  kestrino::TForm1 form(services);
  form.show();
  return app.exec();
}
