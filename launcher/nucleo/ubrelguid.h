#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// Machine identity: an MD5 digest of board, operating-system and BIOS facts and the
// system volume's identifier.
namespace launcher {

enum TOSInfo { Os_BuildNumber, Os_BuildType, Os_Manufacturer, Os_Name, Os_SerialNumber, Os_Version };
enum TBIOSInfo { Bs_BIOSVersion, Bs_BuildNumber, Bs_Description, Bs_Manufacturer, Bs_Name, Bs_SerialNumber, Bs_Version };
enum TProcessorInfo { Pr_Description, Pr_Manufacturer, Pr_Name, Pr_ProcessorId, Pr_UniqueId };
enum TMotherBoardInfo { Mb_SerialNumber, Mb_Manufacturer, Mb_Product, Mb_Model };

// Sets of the members above, one bit per member.
using ConjuntoInfo = unsigned;

class DOZurozorIRIZ
{
public:
    // Objects of a management class by its Windows name; the volume identifier.
    using FonteGestao = std::function<QList<QVariantMap>(const QString &classe)>;
    using FonteVolume = std::function<std::optional<quint64>()>;

    // Without sources, this machine's facts.
    DOZurozorIRIZ(FonteGestao gestao = {}, FonteVolume volume = {});

    ConjuntoInfo MotherBoardInfo = 0;
    ConjuntoInfo ProcessorInfo = 0;
    ConjuntoInfo BIOSInfo = 0;
    ConjuntoInfo OSInfo = 0;

    // Appends the selected values, board, operating system, BIOS, processor, no separators.
    void GenerateHardwareId();
    // 32 upper-case hexadecimal digits.
    QString RETORNARGUID();

    const QByteArray &buffer() const { return FBuffer; }

    // The text of one management value: null empty, an array "[a|b]", a number its digits.
    static QString TextoDoValor(const QVariant &valor);

private:
    FonteGestao m_gestao;
    FonteVolume m_volume;
    QByteArray FBuffer;
};

} // namespace launcher
