#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// The machine facts that the store machines read through the Windows management classes,
// taken here from the firmware tables (/sys/class/dmi/id) and the OS release files.
namespace plataforma {

// Objects of a management class by its Windows name ("Win32_BaseBoard",
// "Win32_OperatingSystem", "Win32_BIOS", "Win32_Processor"), each a map from the Windows
// property name to its value: a null QVariant when this machine does not tell it, a
// QStringList for array properties ("BIOSVersion"). An unknown class gives no object.
QList<QVariantMap> ConsultarGestao(const QString &classe);

// The root volume's identifier (in place of the serial number of drive C:); nothing when
// it cannot be read.
std::optional<quint64> IdentificadorVolumeRaiz();

} // namespace plataforma
