/*
 * Builds a text fingerprint of the computer and hashes it. RETORNARGUID chooses which properties
 * count and has GenerateHardwareId query them and append their text to a shared buffer; it then
 * adds the volume number and digests the result. The order of groups, objects and properties, and
 * the way each value is turned into text, all feed the digest, so a change to any of them gives
 * the same machine another identity.
 */
#include "launcher/nucleo/ubrelguid.h"

#include "common/regional.h"
#include "platform/gestao.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>

namespace launcher {

namespace {

struct Grupo
{
    const char *consulta;
    // The position here is the bit tested in GenerateHardwareId and follows the header's enums:
    // Mb_Product is 2, so mask 4 selects "Product".
    QList<const char *> propriedades;
};

const Grupo kPlaca{"Win32_BaseBoard", {"SerialNumber", "Manufacturer", "Product", "Model"}};
const Grupo kSistema{"Win32_OperatingSystem",
                     {"BuildNumber", "BuildType", "Manufacturer", "Name", "SerialNumber", "Version"}};
const Grupo kBios{"Win32_BIOS",
                  {"BIOSVersion", "BuildNumber", "Description", "Manufacturer", "Name", "SerialNumber", "Version"}};
const Grupo kProcessador{"Win32_Processor", {"Description", "Manufacturer", "Name", "ProcessorId", "UniqueId"}};

// One byte per character; anything outside 7-bit ASCII counts as "?".
QByteArray Ascii(const QString &texto)
{
    QByteArray r;
    r.reserve(texto.size());
    for (const QChar c : texto)
        r.append(c.unicode() < 128 ? char(c.unicode()) : '?');
    return r;
}

// A mask with the lowest `membros` bits set: 4 gives 15. The count must match the group's list and
// stay below the width of unsigned.
ConjuntoInfo Todos(int membros)
{
    return (1u << membros) - 1u;
}

} // namespace

// An empty source falls back to the platform's query, so later calls need no check.
DOZurozorIRIZ::DOZurozorIRIZ(FonteGestao gestao, FonteVolume volume)
    : m_gestao(gestao ? std::move(gestao) : FonteGestao(&plataforma::ConsultarGestao))
    , m_volume(volume ? std::move(volume) : FonteVolume(&plataforma::IdentificadorVolumeRaiz))
{
}

// Lists recurse, so a nested list keeps its own brackets.
QString DOZurozorIRIZ::TextoDoValor(const QVariant &valor)
{
    if (valor.isNull() || !valor.isValid())
        return QString();
    switch (valor.typeId()) {
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QStringList partes;
        for (const QVariant &v : valor.toList())
            partes << TextoDoValor(v);
        return QLatin1Char('[') + partes.join(QLatin1Char('|')) + QLatin1Char(']');
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return comum::FormatarGeral(valor.toDouble());
    case QMetaType::Bool:
        return valor.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return QLocale::system().toString(valor.toDateTime(), QLocale::ShortFormat);
    case QMetaType::UChar:
        return QString(QChar(valor.value<uchar>()));
    default:
        return valor.toString();
    }
}

void DOZurozorIRIZ::GenerateHardwareId()
{
    const QList<QPair<const Grupo *, ConjuntoInfo>> grupos{
        {&kPlaca, MotherBoardInfo}, {&kSistema, OSInfo}, {&kBios, BIOSInfo}, {&kProcessador, ProcessorInfo}};
    for (const auto &[grupo, conjunto] : grupos) {
        // An empty set skips the query itself, not just its values.
        if (conjunto == 0)
            continue;
        // Each object returned contributes, in the source's order; a property it lacks adds
        // nothing.
        for (const QVariantMap &objeto : m_gestao(QString::fromLatin1(grupo->consulta))) {
            for (int i = 0; i < grupo->propriedades.size(); ++i) {
                if (conjunto & (1u << i))
                    FBuffer += Ascii(TextoDoValor(objeto.value(QString::fromLatin1(grupo->propriedades[i]))));
            }
        }
    }
}

QString DOZurozorIRIZ::RETORNARGUID()
{
    // Without this a second call would hash the earlier text too.
    FBuffer.clear();
    MotherBoardInfo = Todos(4);
    OSInfo = Todos(6);
    BIOSInfo = Todos(7);
    // The processor is left out of the identity.
    ProcessorInfo = 0;
    GenerateHardwareId();
    if (const std::optional<quint64> volume = m_volume())
        FBuffer += QByteArray::number(*volume);
    return QString::fromLatin1(QCryptographicHash::hash(FBuffer, QCryptographicHash::Md5).toHex().toUpper());
}

} // namespace launcher
