/*
 * Builds the help window: a top-level dialog with a fixed size and screen position, ten labels of
 * help text and one icon button. The constructor applies the shared look first and then places
 * each label through addLabel. Clicking the icon button rejects the dialog, which hides it.
 */
#include "ui/unit_help.h"

#include <QLabel>
#include <QToolButton>

#include "ui/window_look.h"

namespace kestrino {
namespace {

// The designed window is 420 x 189 with its frame; a classic sizeable frame
// takes 8 pixels across and 27 down, which leaves this client area.
constexpr int kClientWidth = 412;
constexpr int kClientHeight = 194;
constexpr int kLabelHeight = 13;

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
  // Window flags, not the default dialog flags, give the frame minimize, maximize and close
  // buttons beside the title.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Aide de Kestrino"));
  // The font must be set before any label exists, because addLabel reads each label's size hint
  // when it creates the label.
  applyWindowLook(*this);
  resize(kClientWidth, kClientHeight);
  move(373, 208);

  Label1 = addLabel(16, 16, 357, QStringLiteral("Kestrino compte le nombre de caractère contenue dans un dossier."));
  Label2 = addLabel(24, 32, 172, QStringLiteral("A partir d'un répertoire : FIND PATH "));
  Label3 = addLabel(24, 48, 169, QStringLiteral("D'un filtre des dossiers : FILE MASK"));
  Label4 = addLabel(24, 64, 250, QStringLiteral("D'un fichier de définiton (optionnelle) : FILE WORDS."));
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setGeometry(344, 40, 57, 57);
  SpeedButton1->setIcon(svgIcon(QStringLiteral(":/kestrino/name_grey.svg"), QSize(50, 50)));
  SpeedButton1->setIconSize(QSize(50, 50));
  // The button never takes keyboard focus, so tabbing through the window skips it.
  SpeedButton1->setFocusPolicy(Qt::NoFocus);
  Label5 = addLabel(272, 88, 59, QStringLiteral("Version 1.10"));
  Label6 = addLabel(16, 104, 360, QStringLiteral("Après execution (RUN) si vous cliquer sur la liste des fichiers correspondants"));
  Label7 = addLabel(16, 120, 337, QStringLiteral("aux critères de recherche, alors un visualisateur s'ouvre avec ce fichier."));
  Label8 = addLabel(16, 136, 285, QStringLiteral("Enregistre le nom des extensions utilisées au fur et à mesure."));
  Label9 = addLabel(16, 152, 380, QStringLiteral("Codage du texte (en bas à droite) : Windows-1252 compte les octets,"));
  Label10 = addLabel(16, 168, 380, QStringLiteral("UTF-8 les caractères, et les mots de toutes les langues sans la casse."));

  connect(SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
}

// reject() ends the dialog with the Rejected result and hides it, so a later show() brings back
// the same window.
void TForm2::SpeedButton1Click() { reject(); }

QLabel* TForm2::addLabel(int left, int top, int width, const QString& text) {
  // The label is a child of the dialog, so Qt deletes it with the dialog, and its size hint uses
  // the inherited window font. Example: a designed width of 172 with a size hint of 190 gives a
  // label 190 wide and 13 high.
  auto* label = new QLabel(text, this);
  // Designed widths are for the original font; a wider fallback font must not cut the text.
  label->setGeometry(left, top, std::max(width, label->sizeHint().width()), kLabelHeight);
  return label;
}

}  // namespace kestrino
