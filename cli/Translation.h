// kvarn-cli's own texts in the user's language: written in English here, Russian from the
// catalogue kvarn-cli.mo. The register's messages come from the core and are not translated.
#pragma once

#include <string>

namespace kvarn::cli {

// Chooses the language from LC_ALL, LC_MESSAGES and LANG (LANGUAGE as gettext reads it) and
// finds the catalogues: $KVARN_LOCALEDIR, else the folder "locale" beside the program (a
// build), else share/locale of the installation the program is in.
void UseUserLanguage();

// The text in the user's language, UTF-8.
const char* Tr(const char* english);
// The form of a text for a count (Russian has three).
const char* TrCount(const char* one, const char* many, unsigned long count);

// printf into a string, for the translated texts whose words stand in another order.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Characters of a UTF-8 text, for lining up columns.
size_t Utf8Width(const std::string& text);

}  // namespace kvarn::cli

// The usual gettext markers, which xgettext looks for: _ translates at once, N_ only marks a
// text that is translated where it is shown.
#define _(text) ::kvarn::cli::Tr(text)
#define N_(text) text
