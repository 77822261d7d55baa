#include "ui/unit1.h"

namespace kestrino {

void TForm1::Button_sauverClick() {}

}  // namespace kestrino
