/*
 * Paints small fruit pictures in code instead of loading image files. NumeroImagemFruta reads a
 * number out of a fruit code, and ImagemFruta uses it to pick an entry of kDesenhos, paints that
 * entry on first request and keeps the result in a cache. Desenhar sets pen and brush from the
 * entry and calls its shape function, which draws the body and lays details over it. An unusable
 * code becomes 0, and ImagemFruta answers 0 with a null pixmap. The position in the table is the
 * only link between number and picture, so reordering entries changes what existing codes show.
 */
#include "terminal/tela/principal/imagens_frutas.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace mirtana {

namespace {

// Declared ahead because FormaFruta takes a TDesenho while TDesenho itself holds a FormaFruta.
struct TDesenho;
// Draws one shape of fruit in an 80 x 100 picture; the outline and the fill are set already.
using FormaFruta = void (*)(QPainter &p, const TDesenho &d);

struct TDesenho
{
    // Called without a null check, so each table entry must name a function.
    FormaFruta forma;
    QColor cor;
    // Second colour, whose part depends on forma: seeds in Morango, flesh in Corte, the stalk in
    // Pera.
    QColor detalhe;
    // Read only by the shapes with an optional leaf; Abacaxi, for one, draws its crown whatever
    // this says.
    bool folha;
};

// Draws a leaf 22 long that points straight up at angle 0 and leans right for positive angles.
// Moving the origin to base before rotating makes the leaf turn about its foot. Pen, brush and
// transform are restored for the caller.
void Folha(QPainter &p, QPointF base, double angulo)
{
    p.save();
    p.translate(base);
    p.rotate(angulo);
    QPainterPath folha;
    folha.moveTo(0, 0);
    folha.quadTo(8, -10, 0, -22);
    folha.quadTo(-8, -10, 0, 0);
    p.setBrush(QColor(0x3f, 0x9a, 0x2f));
    p.setPen(QPen(QColor(0x25, 0x5e, 0x1c), 1));
    p.drawPath(folha);
    p.restore();
}

// Lays a translucent highlight on the upper left of area. Unlike Folha it leaves its own pen and
// brush set, so callers must set theirs again before drawing more.
void Brilho(QPainter &p, QRectF area)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawEllipse(QRectF(area.left() + area.width() * 0.2, area.top() + area.height() * 0.15, area.width() * 0.25, area.height() * 0.18));
}

QPen Contorno(const TDesenho &d)
{
    return QPen(d.cor.darker(150), 1.5);
}

void Redonda(QPainter &p, const TDesenho &d)
{
    const QRectF r(12, 34, 56, 56);
    p.drawEllipse(r);
    p.setBrush(d.detalhe);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(22, 62, 14, 10));
    Brilho(p, r);
    p.setPen(QPen(QColor(0x6b, 0x4a, 0x1a), 3));
    p.drawLine(QPointF(40, 36), QPointF(42, 26));
    if (d.folha)
        Folha(p, QPointF(42, 28), 50);
}

void Oval(QPainter &p, const TDesenho &d)
{
    const QRectF r(16, 26, 48, 66);
    p.drawEllipse(r);
    p.setPen(QPen(d.detalhe, 2));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock: 200 to
    // 320 degrees runs along the lower side.
    p.drawArc(QRectF(24, 38, 32, 44), 200 * 16, 120 * 16);
    Brilho(p, r);
    if (d.folha)
        Folha(p, QPointF(40, 28), 35);
}

void Pera(QPainter &p, const TDesenho &d)
{
    QPainterPath pera;
    pera.moveTo(40, 26);
    pera.cubicTo(52, 26, 50, 50, 62, 66);
    pera.cubicTo(72, 84, 58, 94, 40, 94);
    pera.cubicTo(22, 94, 8, 84, 18, 66);
    pera.cubicTo(30, 50, 28, 26, 40, 26);
    p.drawPath(pera);
    // The box covers just the wide lower part, which keeps the highlight off the narrow neck.
    Brilho(p, QRectF(18, 40, 44, 54));
    p.setPen(QPen(d.detalhe, 3));
    p.drawLine(QPointF(40, 27), QPointF(43, 16));
    if (d.folha)
        Folha(p, QPointF(43, 18), 60);
}

void Banana(QPainter &p, const TDesenho &d)
{
    QPainterPath banana;
    banana.moveTo(14, 30);
    banana.cubicTo(18, 80, 50, 96, 70, 74);
    banana.cubicTo(52, 84, 30, 70, 24, 28);
    // Joins (24, 28) back to (14, 30), giving the blunt end where the stalk starts.
    banana.closeSubpath();
    p.drawPath(banana);
    p.setPen(QPen(d.detalhe, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14, 30), QPointF(22, 22));
}

void Morango(QPainter &p, const TDesenho &d)
{
    QPainterPath morango;
    morango.moveTo(40, 94);
    morango.cubicTo(8, 70, 10, 34, 40, 36);
    morango.cubicTo(70, 34, 72, 70, 40, 94);
    p.drawPath(morango);
    p.setPen(Qt::NoPen);
    p.setBrush(d.detalhe);
    for (int i = 0; i < 12; ++i)
        p.drawEllipse(QPointF(26 + (i % 4) * 9 + (i / 4 % 2) * 4, 50 + (i / 4) * 12), 1.6, 2.4);
    if (d.folha) {
        for (int a = -60; a <= 60; a += 30)
            Folha(p, QPointF(40, 40), 180 + a);
    }
}

void Abacaxi(QPainter &p, const TDesenho &d)
{
    const QRectF r(18, 42, 44, 54);
    p.drawEllipse(r);
    p.setPen(QPen(d.detalhe, 1.5));
    // Keeps the diagonals inside the fruit; they are drawn across its whole bounding box and
    // beyond.
    p.setClipRegion(QRegion(r.toRect(), QRegion::Ellipse));
    // Starts at -60 because each line moves 54 to the side on its way down: lines begun left of
    // the box are needed to fill its lower corner.
    for (int i = -60; i < 80; i += 10) {
        p.drawLine(QPointF(r.left() + i, r.top()), QPointF(r.left() + i + 54, r.bottom()));
        p.drawLine(QPointF(r.right() - i, r.top()), QPointF(r.right() - i - 54, r.bottom()));
    }
    // The crown rises above the ellipse and would be cut off if the clip stayed on.
    p.setClipping(false);
    for (int a = -50; a <= 50; a += 25)
        Folha(p, QPointF(40, 44), a);
}

void Cacho(QPainter &p, const TDesenho &d)
{
    const QPen contorno = Contorno(d);
    p.setBrush(d.cor);
    const int linhas[] = {4, 3, 3, 2, 1};
    for (int l = 0; l < 5; ++l) {
        for (int c = 0; c < linhas[l]; ++c) {
            // Centres each row on x = 40 with berries 14 apart: a row of four sits at 19, 33, 47
            // and 61. With a radius of 8 the berries overlap slightly.
            const QPointF centro(40 - (linhas[l] - 1) * 7 + c * 14, 40 + l * 12);
            p.setBrush(d.cor);
            p.drawEllipse(centro, 8, 8);
            p.setPen(Qt::NoPen);
            p.setBrush(d.detalhe);
            p.drawEllipse(centro + QPointF(-2.5, -2.5), 2.5, 2.5);
            // The highlight switched the pen off; the next berry needs its outline back.
            p.setPen(contorno);
        }
    }
    p.setPen(QPen(QColor(0x6b, 0x4a, 0x1a), 3));
    p.drawLine(QPointF(40, 32), QPointF(44, 20));
    if (d.folha)
        Folha(p, QPointF(44, 24), 70);
}

void Fatia(QPainter &p, const TDesenho &d)
{
    const QRectF r(6, 20, 68, 68);
    p.setBrush(d.cor);
    // Start and span of 180 degrees give the lower half of the circle, flat edge up.
    p.drawPie(r, 180 * 16, 180 * 16);
    p.setBrush(d.detalhe);
    p.setPen(Qt::NoPen);
    // Shrinking the box equally on all sides keeps the centre, so the flat edges line up and a
    // rind 6 wide remains.
    p.drawPie(r.adjusted(6, 6, -6, -6), 180 * 16, 180 * 16);
    p.setBrush(QColor(0x22, 0x22, 0x22));
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPointF(20 + i * 10, 60 + (i % 2) * 8), 1.8, 3);
}

void Corte(QPainter &p, const TDesenho &d)
{
    const QRectF r(12, 30, 56, 56);
    p.drawEllipse(r);
    p.setBrush(d.detalhe);
    p.setPen(Qt::NoPen);
    p.drawEllipse(r.adjusted(6, 6, -6, -6));
    p.setBrush(d.cor.darker(170));
    for (int i = 0; i < 10; ++i) {
        const double a = i * 36.0 * M_PI / 180.0;
        // Ten seeds, 36 degrees apart, on a ring of radius 15 about the fruit's centre (40, 58).
        p.drawEllipse(QPointF(40 + 15 * qCos(a), 58 + 15 * qSin(a)), 2, 2);
    }
}

void Estrela(QPainter &p, const TDesenho &d)
{
    QPolygonF estrela;
    for (int i = 0; i < 10; ++i) {
        // The -90 puts the first point at the top, (40, 30); even points are tips and odd ones the
        // notches between them.
        const double a = (i * 36.0 - 90.0) * M_PI / 180.0;
        const double raio = i % 2 ? 13 : 30;
        estrela << QPointF(40 + raio * qCos(a), 60 + raio * qSin(a));
    }
    p.drawPolygon(estrela);
    p.setPen(QPen(d.detalhe, 1.5));
    // Steps by two to draw ridges to the tips only.
    for (int i = 0; i < 10; i += 2)
        p.drawLine(QPointF(40, 60), estrela.at(i));
}

void Cereja(QPainter &p, const TDesenho &d)
{
    // Kept because the stalks replace the pen before the cherries are outlined.
    const QPen contorno = Contorno(d);
    p.setPen(QPen(d.detalhe, 2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(24, 22, 40, 60), 90 * 16, 70 * 16);
    p.drawArc(QRectF(44, 22, 30, 60), 90 * 16, 110 * 16);
    p.setPen(contorno);
    p.setBrush(d.cor);
    p.drawEllipse(QPointF(28, 72), 14, 14);
    p.drawEllipse(QPointF(54, 76), 13, 13);
    Brilho(p, QRectF(14, 58, 28, 28));
    if (d.folha)
        Folha(p, QPointF(46, 26), 70);
}

void Folhas(QPainter &p, const TDesenho &d)
{
    for (int i = 0; i < 5; ++i) {
        // Without save and restore, each turn's shift and rotation would add to the previous ones.
        p.save();
        p.translate(40, 92);
        // Fans the five blades from -50 to 50 degrees about their common foot.
        p.rotate(-50 + i * 25);
        QPainterPath folha;
        folha.moveTo(0, 0);
        folha.quadTo(16, -30, 0, -60);
        folha.quadTo(-16, -30, 0, 0);
        p.setBrush(i % 2 ? d.cor : d.cor.lighter(115));
        p.setPen(QPen(d.detalhe, 1.5));
        p.drawPath(folha);
        p.drawLine(QPointF(0, 0), QPointF(0, -56));
        p.restore();
    }
}

void Raiz(QPainter &p, const TDesenho &d)
{
    QPainterPath raiz;
    raiz.moveTo(26, 34);
    raiz.cubicTo(30, 30, 54, 30, 56, 36);
    raiz.cubicTo(54, 60, 46, 80, 40, 96);
    raiz.cubicTo(34, 80, 26, 60, 26, 34);
    p.drawPath(raiz);
    p.setPen(QPen(d.cor.darker(140), 1.5));
    // Four short, slightly sloping marks, at y = 46, 56, 66 and 76.
    for (int y = 46; y < 86; y += 10)
        p.drawLine(QPointF(34, y), QPointF(44, y + 2));
    if (d.folha) {
        for (int a = -30; a <= 30; a += 30)
            Folha(p, QPointF(41, 34), a);
    }
}

// In the order of the fruit codes.
const TDesenho kDesenhos[kQtdImagensFrutas] = {
    {Morango, QColor(0xd7, 0x1e, 0x2b), QColor(0xff, 0xe0, 0x66), true},  // morango
    {Banana, QColor(0xf7, 0xd3, 0x2a), QColor(0x6b, 0x4a, 0x1a), false},  // banana
    {Oval, QColor(0xf5, 0xa6, 0x23), QColor(0xd0, 0x3a, 0x1b), true},     // manga
    {Abacaxi, QColor(0xe8, 0xb5, 0x2e), QColor(0x9a, 0x6b, 0x12), true},  // abacaxi
    {Corte, QColor(0x7b, 0x2d, 0x6b), QColor(0xf4, 0xc4, 0x30), false},   // maracujá
    {Redonda, QColor(0xf3, 0x8b, 0x16), QColor(0xff, 0xb3, 0x47), true},  // laranja
    {Cereja, QColor(0xe0, 0x24, 0x24), QColor(0x3f, 0x8f, 0x2a), true},   // acerola
    {Corte, QColor(0x8c, 0xc1, 0x4a), QColor(0xf2, 0x6d, 0x7d), false},   // goiaba
    {Fatia, QColor(0x2e, 0x8b, 0x3a), QColor(0xf2, 0x3b, 0x4c), false},   // melancia
    {Oval, QColor(0xf2, 0x8c, 0x28), QColor(0x3a, 0x7d, 0x2c), false},    // mamão
    {Corte, QColor(0x8d, 0x6e, 0x3f), QColor(0x9c, 0xcc, 0x3c), false},   // kiwi
    {Cacho, QColor(0x6a, 0x2c, 0x8c), QColor(0x9b, 0x59, 0xb6), true},    // uva
    {Cacho, QColor(0x3b, 0x12, 0x3a), QColor(0x5e, 0x22, 0x5c), false},   // açaí
    {Oval, QColor(0x7c, 0xc2, 0x2e), QColor(0xd7, 0xf0, 0x8a), true},     // limão
    {Pera, QColor(0xf0, 0x5a, 0x28), QColor(0x7a, 0x5a, 0x3a), false},    // caju
    {Oval, QColor(0x7a, 0x4a, 0x22), QColor(0xf1, 0xe6, 0xc8), false},    // cupuaçu
    {Redonda, QColor(0xf7, 0xa2, 0x6b), QColor(0xe8, 0x4a, 0x3c), true},  // pêssego
    {Redonda, QColor(0xd0, 0x1f, 0x2e), QColor(0xff, 0x8a, 0x80), true},  // maçã
    {Oval, QColor(0x5e, 0x9e, 0x3a), QColor(0x2f, 0x6a, 0x1f), false},    // graviola
    {Folhas, QColor(0x2e, 0x9e, 0x4f), QColor(0x1d, 0x6b, 0x34), false},  // hortelã
    {Pera, QColor(0xb8, 0xd0, 0x3c), QColor(0x7a, 0x5a, 0x3a), true},     // pera
    {Corte, QColor(0x6b, 0x4a, 0x2a), QColor(0xfa, 0xfa, 0xf0), false},   // coco
    {Cereja, QColor(0x9b, 0x0d, 0x1f), QColor(0x3f, 0x8f, 0x2a), false},  // cereja
    {Morango, QColor(0xe2, 0x3b, 0x6b), QColor(0xf7, 0x8f, 0xb0), false}, // framboesa
    {Cacho, QColor(0x2b, 0x1a, 0x3f), QColor(0x4a, 0x2f, 0x6b), true},    // amora
    {Cacho, QColor(0x3f, 0x5a, 0xb0), QColor(0x7f, 0x9a, 0xe0), false},   // mirtilo
    {Fatia, QColor(0xc8, 0xd8, 0x6a), QColor(0xf6, 0xb2, 0x6b), false},   // melão
    {Redonda, QColor(0xf5, 0x7c, 0x00), QColor(0xff, 0xa7, 0x26), true},  // tangerina
    {Estrela, QColor(0xf4, 0xd0, 0x3f), QColor(0xe0, 0xa8, 0x20), false}, // carambola
    {Corte, QColor(0xe0, 0x3a, 0x8a), QColor(0xf7, 0xf4, 0xf0), false},   // pitaya
    {Redonda, QColor(0x5b, 0x1f, 0x4f), QColor(0x8e, 0x44, 0x7d), true},  // ameixa
    {Pera, QColor(0x6b, 0x2f, 0x5a), QColor(0x4a, 0x6b, 0x2a), false},    // figo
    {Redonda, QColor(0xf0, 0x6a, 0x1a), QColor(0x4a, 0x7a, 0x2a), true},  // caqui
    {Cereja, QColor(0x1f, 0x10, 0x24), QColor(0x3f, 0x8f, 0x2a), false},  // jabuticaba
    {Redonda, QColor(0xd8, 0x3a, 0x4a), QColor(0xf5, 0xec, 0xe0), false}, // lichia
    {Corte, QColor(0xb0, 0x1c, 0x2e), QColor(0xe8, 0x3a, 0x5a), false},   // romã
    {Raiz, QColor(0xd8, 0xb0, 0x6a), QColor(0xa0, 0x78, 0x3a), false},    // gengibre
    {Raiz, QColor(0xf2, 0x7a, 0x1a), QColor(0x3f, 0x8f, 0x2a), true},     // cenoura
    {Redonda, QColor(0x7a, 0x12, 0x3a), QColor(0x3f, 0x8f, 0x2a), true},  // beterraba
    {Folhas, QColor(0x3a, 0x7a, 0x2a), QColor(0x9c, 0xcc, 0x3c), false},  // couve
    {Pera, QColor(0x3f, 0x6b, 0x1f), QColor(0xc8, 0xd8, 0x6a), false},    // abacate
};

// Sets the outline and fill that shape functions may rely on when they start.
void Desenhar(QPainter &p, const TDesenho &d)
{
    p.setPen(Contorno(d));
    p.setBrush(d.cor);
    d.forma(p, d);
}

} // namespace

// Takes up to three characters from index 5 as a decimal number: "012" there gives 12, the twelfth
// table entry. A short code, non-numeric text or a number outside the table gives 0.
int NumeroImagemFruta(const QString &codigo)
{
    bool ok = false;
    const int numero = codigo.mid(5, 3).toInt(&ok);
    return ok && numero >= 1 && numero <= kQtdImagensFrutas ? numero : 0;
}

QPixmap ImagemFruta(int numero)
{
    if (numero < 1 || numero > kQtdImagensFrutas)
        return QPixmap();
    // Shared by all calls and not locked; QPixmap work belongs on the GUI thread anyway.
    static QHash<int, QPixmap> cache;
    auto it = cache.constFind(numero);
    if (it != cache.constEnd())
        return *it;
    QPixmap imagem(80, 100);
    // A new pixmap's contents are undefined, so it must be cleared before painting.
    imagem.fill(Qt::transparent);
    QPainter p(&imagem);
    p.setRenderHint(QPainter::Antialiasing);
    // Numbers start at 1, table indexes at 0.
    Desenhar(p, kDesenhos[numero - 1]);
    // Painting must be over before the pixmap is copied into the cache.
    p.end();
    cache.insert(numero, imagem);
    return imagem;
}

} // namespace mirtana
