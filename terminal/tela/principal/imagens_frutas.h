#pragma once

#include <QPixmap>
#include <QString>

namespace mirtana {

// The fruit pictures, 80 by 100, drawn by the program: picture n belongs to the fruit
// whose code ends in n written with three digits.
constexpr int kQtdImagensFrutas = 41;
QPixmap ImagemFruta(int numero); // null outside 1..kQtdImagensFrutas
// The picture number of a fruit code ("FRUTA007" gives 7); 0 when it has none.
int NumeroImagemFruta(const QString &codigo);

} // namespace mirtana
