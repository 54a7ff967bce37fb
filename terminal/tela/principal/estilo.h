#pragma once

#include <QString>

namespace mirtana {

// The look built into the program; the style file, when readable, takes its place.
QString EstiloEmbutido();

// Applies the style file to every screen of the program. A missing or unreadable file
// leaves the built-in look; returns whether the file was used.
bool AplicarEstilo(const QString &arquivo);

// The font family of the screens falls back to a plain sans-serif where it is missing.
void PrepararFontes();

} // namespace mirtana
