#pragma once

#include <QString>

namespace mirtana {

// The look built into the program; the style file, when readable, takes its place.
QString EstiloEmbutido();

// Applies the style file to every screen of the program. A missing or unreadable file, or
// one that does not parse, leaves the built-in look; returns whether the file was used.
// motivo receives why a file that exists was not used (empty otherwise).
bool AplicarEstilo(const QString &arquivo, QString *motivo = nullptr);

// The font family of the screens falls back to a plain sans-serif where it is missing.
void PrepararFontes();

} // namespace mirtana
