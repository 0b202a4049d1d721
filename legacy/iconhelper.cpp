/*
 * Draws icons as glyphs of a bundled font on labels and buttons, and shows a loading animation
 * with a caption. Both classes first register the resource bundle that holds the font and the
 * animation.
 */
#include "legacy/iconhelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>

// Kept outside any namespace, as Q_INIT_RESOURCE requires.
static void initLegacyResources()
{
    Q_INIT_RESOURCE(legacy);
}

// The parent argument is ignored: the application object owns the helper, so create it on the heap
// after QApplication.
IconHelper::IconHelper(QObject*) : QObject(qApp)
{
    initLegacyResources();
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/res/fontawesome-webfont.ttf"));
    // A font that fails to load gives id -1, and the default font is used.
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    fontLoaded = !families.isEmpty();
    iconFont = fontLoaded ? QFont(families.first()) : QFont();
}

IconHelper::~IconHelper() = default;

void IconHelper::setIcon(QLabel* label, QChar glyph, int size)
{
    // setFont() copies the font, so resizing the shared one leaves earlier widgets alone.
    iconFont.setPointSize(size);
    label->setFont(iconFont);
    label->setText(QString(glyph));
}

void IconHelper::setIcon(QAbstractButton* button, QChar glyph, int size)
{
    iconFont.setPointSize(size);
    button->setFont(iconFont);
    button->setText(QString(glyph));
}

CircleLoadingProgressBar::CircleLoadingProgressBar(QWidget* parent) : QWidget(parent)
{
    initLegacyResources();
    auto* layout = new QHBoxLayout;
    animation = new QLabel;
    // QLabel does not own its movie, hence the parent.
    movie = new QMovie(QStringLiteral(":/res/loader.gif"), QByteArray(), this);
    animation->setMovie(movie);
    movie->start();
    text = new QLabel;
    text->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold; color: white"));
    text->setText(tr("str_loading"));
    layout->addStretch(0);
    layout->addWidget(animation, 0, Qt::AlignHCenter);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch(0);
    setLayout(layout);
}

CircleLoadingProgressBar::~CircleLoadingProgressBar() = default;

void CircleLoadingProgressBar::setText(const QString& t)
{
    text->setText(t);
}
