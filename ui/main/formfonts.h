#pragma once
// The forms name the Windows families "微软雅黑", "微软雅黑 Light" and
// "新宋体"; on Linux they are mapped to WenQuanYi Micro Hei, which has
// the Latin and CJK glyphs of every language the program speaks.
class QWidget;

void installFormFontSubstitutes();

// A copy of the widget's font with the given pixel size and weight.
void setWidgetPixelFont(QWidget* widget, int pixelSize, int weight);

// The size base of the main window and its lists: the window height the
// program chooses for a desktop of this size (646 at least).
int windowSizeBase(int desktopWidth, int desktopHeight);
int windowSizeBase();
