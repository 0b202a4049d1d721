#pragma once
// Icon glyphs from the icon font compiled into the resources, and a small
// loading indicator (animation beside "Loading...").
#include <QFont>
#include <QObject>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QMovie;

class IconHelper : public QObject {
public:
    // The parent is always the application object.
    explicit IconHelper(QObject* parent = nullptr);
    ~IconHelper() override;
    void setIcon(QLabel* label, QChar glyph, int size);
    void setIcon(QAbstractButton* button, QChar glyph, int size);
    QString family() const { return iconFont.family(); }
    // False when the font could not be registered; the glyphs then show in
    // the default family (as boxes), never as a crash.
    bool hasIconFont() const { return fontLoaded; }

private:
    QFont iconFont;
    bool fontLoaded = false;
};

class CircleLoadingProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit CircleLoadingProgressBar(QWidget* parent = nullptr);
    ~CircleLoadingProgressBar() override;
    void setText(const QString& text);
    QLabel* animationLabel() const { return animation; }
    QLabel* textLabel() const { return text; }

private:
    QLabel* animation;
    QLabel* text;
    QMovie* movie;
};
