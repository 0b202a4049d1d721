#pragma once
#include <QString>
#include <cstdint>

class QTranslator;
class QWidget;

void loadStyleSheet(const QString& name);
// Installs the translation for the user's language (English when the
// language has none) and returns it; the application keeps it.
QTranslator* loadTranslator();
// The translation resource for a Windows user-interface language id.
QString translationFileForLanguage(uint16_t languageId);
void showMessageBox(QString text);
void startProcess(const QString& name);

// Runs in the first copy when a later start of the program knocks.
struct instanceStartedHandler {
    QWidget* window;
    void operator()() const;
};

// Top-left position that centres a window of the given size on the primary
// screen (relative to (0, 0), truncating toward zero).
struct CentrePosition {
    int x;
    int y;
};
CentrePosition centreOnPrimary(int screenWidth, int screenHeight, int windowWidth, int windowHeight);
