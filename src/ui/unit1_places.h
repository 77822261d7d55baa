#pragma once
// Where the main window and its lower controls stand at the design size,
// and where the window starts on a screen. The window keeps these places
// exactly at the design size; a larger window gives its extra room to the
// controls that hold many rows.

#include <QMargins>
#include <QRect>
#include <QSize>

namespace kestrino::places {

inline constexpr QSize kDesignSize{679, 509};
inline constexpr QPoint kDesignPlace{370, 191};
inline constexpr QRect kFileList{8, 285, 273, 200};
inline constexpr QRect kCheckBox{280, 264, 89, 14};
/// "Sous-dossiers", beside the file list's label, within the list's width.
inline constexpr QRect kSubFolders{160, 264, 100, 14};
inline constexpr QRect kSave{380, 257, 87, 25};
/// The word list's place: the tabs, the filter and the count share it.
inline constexpr QRect kWordList{290, 287, 199, 176};
/// What shares it: the tabs over the lists, then the filter, then the count.
inline constexpr int kFilterHeight = 21;
inline constexpr int kCountHeight = 13;
inline constexpr int kListGap = 2;
inline constexpr QRect kWordTabs{kWordList.x(), kWordList.y(), kWordList.width(),
                                 kWordList.height() - kFilterHeight - kCountHeight - 3 * kListGap};
inline constexpr QRect kFilter{kWordList.x(), kWordTabs.y() + kWordTabs.height() + kListGap, kWordList.width(),
                               kFilterHeight};
inline constexpr QRect kCount{kWordList.x(), kFilter.y() + kFilterHeight + kListGap, kWordList.width(), kCountHeight};
inline constexpr QRect kProgress{291, 468, 198, 21};
inline constexpr QRect kTree{496, 8, 177, 481};
inline constexpr QRect kStatusBar{0, 490, 679, 19};
/// Below this the controls no longer fit beside each other, and the
/// window's content scrolls: the top rows and the results keep their size.
inline constexpr QSize kContentMinimum{592, 443};
/// About two thirds of the design size.
inline constexpr QSize kWindowMinimum{453, 339};

/// Where a window that wants `wanted` (a place and a size of its client
/// area) starts on a screen whose free area is `available`, with `frame`
/// around its client area: as wanted when that fits, else as large as fits
/// and moved inside.
QRect startGeometry(QRect wanted, QRect available, QMargins frame);

}  // namespace kestrino::places
