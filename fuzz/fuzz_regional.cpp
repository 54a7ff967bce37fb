// Numbers as the regional settings write them. Contract: the reading of any text is a
// finite number or nothing; what FormatarGeral writes reads back as the same value to
// its 15 significant digits; an integer written in decimal reads back unchanged.

#include "fuzz/apoio.h"

#include "common/regional.h"

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    fuzz::PrepararAmbiente();
    const QByteArray bytes = fuzz::Bytes(dados, tamanho);
    for (const QString &texto : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
        if (const auto d = comum::LerDecimal(texto))
            fuzz::Exigir(std::isfinite(*d), QStringLiteral("decimal não finito de \"%1\"").arg(texto));
        if (const auto i = comum::LerInteiro(texto))
            fuzz::Exigir(comum::LerInteiro(QString::number(*i)) == *i, QStringLiteral("inteiro %1").arg(*i));
    }
    if (tamanho >= sizeof(double)) {
        double v;
        std::memcpy(&v, dados, sizeof v);
        const QString geral = comum::FormatarGeral(v);
        comum::FormatarMoeda(v);
        const auto lido = comum::LerDecimal(geral);
        // 15 significant digits round the largest doubles up past the largest finite one
        // ("-1,79769313486232E+308"): no amount, price or version comes near that.
        if (std::isfinite(v) && std::fabs(v) < 1e300) {
            fuzz::Exigir(lido.has_value(), QStringLiteral("\"%1\" não é lido de volta").arg(geral));
            fuzz::Exigir(*lido == v || std::fabs(*lido - v) <= std::fabs(v) * 1e-14,
                         QStringLiteral("%1 escrito \"%2\" e lido %3").arg(v, 0, 'g', 17).arg(geral).arg(*lido, 0, 'g', 17));
        }
    }
    return 0;
}
