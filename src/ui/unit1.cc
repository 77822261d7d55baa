#include "ui/unit1.h"

namespace kestrino {

TForm1::TForm1(const Services& services, QWidget* parent) : QWidget(parent), services_(services) {}
TForm1::~TForm1() = default;

void TForm1::FormCreate() {}
void TForm1::Button_runClick() {}
void TForm1::Button_open_wordClick() {}
void TForm1::ListBox_file_scanClick() {}
void TForm1::SpeedButton2Click() {}

}  // namespace kestrino
