/*
 * Font and size helpers for the forms: devItem and the main window first install the substitutes,
 * then multiply design sizes by windowSizeBase, divide by 646 and pass the result to
 * setWidgetPixelFont.
 */
#include "ui/main/formfonts.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QFont>
#include <QWidget>

void installFormFontSubstitutes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QStringList subs{QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                           QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QString::fromUtf8("微软雅黑"), subs);
    QFont::insertSubstitutions(QString::fromUtf8("微软雅黑 Light"), subs);
    QFont::insertSubstitutions(QString::fromUtf8("新宋体"), subs);
    // Menus, tooltips and the few widgets that name no family use the
    // forms' family too: one look throughout.
    QFont app = QApplication::font();
    app.setFamily(QString::fromUtf8("微软雅黑"));
    QApplication::setFont(app);
}

void setWidgetPixelFont(QWidget* widget, int pixelSize, int weight)
{
    QFont font = widget->font();
    font.setPixelSize(pixelSize > 0 ? pixelSize : 1);
    font.setWeight(weight);
    widget->setFont(font);
}

// A landscape desktop goes by its height, a portrait or square one by its width. 1920x1080 gives
// 1080 * 0.6 = 648, 1080x1920 gives 1080 * 648 * 0.8 / 846 = 661, and 1366x768 stays at the floor
// of 646.
int windowSizeBase(int w, int h)
{
    if (h < w) {
        const int a = int(h * 0.6);
        return a < 646 ? 646 : a;
    }
    if (w * 0.8 < 846)
        return 646;
    return int(double(w * 648) * 0.8 / 846);
}

int windowSizeBase()
{
    const QRect g = QApplication::desktop()->geometry();
    return windowSizeBase(g.width(), g.height());
}
