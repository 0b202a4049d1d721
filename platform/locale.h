#pragma once
#include <QString>
#include <cstdint>

namespace platform {
// The user-interface language as a Windows language identifier (LANGID),
// derived from LC_ALL, LC_MESSAGES or LANG (first one set wins).
uint16_t userDefaultUILanguage();
// Mapping of one locale name ("de_AT.UTF-8", "es", "C") to a LANGID.
uint16_t languageIdForLocale(const QString& locale);
}
