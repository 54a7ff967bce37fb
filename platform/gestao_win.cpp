/*
 * Answers a management class query through COM and the Windows management service (WMI). The class
 * name is first looked up in a fixed table, which also gives the properties to read; the query
 * then yields one map per object, each value converted from its VARIANT. Failure to reach the
 * service and a result without objects both end as a single map of nulls, while a class outside
 * the table gives an empty list.
 */
#include "platform/gestao.h"
#include "platform/sistema_win.h"

#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>

namespace plataforma {

namespace {

// The properties read of each class, the same on every system (gestao.cpp).
QStringList Propriedades(const QString &classe)
{
    // Only a class listed here gets as far as the query text, which is built by joining the name
    // to it. A class added here needs its branch in gestao.cpp too, or the two systems answer
    // differently.
    static const QList<QPair<QString, QStringList>> kClasses = {
        {QStringLiteral("Win32_BaseBoard"), {QStringLiteral("SerialNumber"), QStringLiteral("Manufacturer"), QStringLiteral("Product"), QStringLiteral("Model")}},
        {QStringLiteral("Win32_OperatingSystem"), {QStringLiteral("BuildNumber"), QStringLiteral("BuildType"), QStringLiteral("Manufacturer"), QStringLiteral("Name"), QStringLiteral("SerialNumber"), QStringLiteral("Version")}},
        {QStringLiteral("Win32_BIOS"), {QStringLiteral("BIOSVersion"), QStringLiteral("BuildNumber"), QStringLiteral("Description"), QStringLiteral("Manufacturer"), QStringLiteral("Name"), QStringLiteral("SerialNumber"), QStringLiteral("Version")}},
        {QStringLiteral("Win32_Processor"), {QStringLiteral("Description"), QStringLiteral("Manufacturer"), QStringLiteral("Name"), QStringLiteral("ProcessorId"), QStringLiteral("UniqueId")}},
    };
    for (const auto &[nome, propriedades] : kClasses) {
        if (nome.compare(classe, Qt::CaseInsensitive) == 0)
            return propriedades;
    }
    return {};
}

QString Texto(BSTR b)
{
    // A null BSTR is a valid empty string. The length comes from the BSTR itself, not from a
    // search for the terminator.
    return b ? QString::fromWCharArray(b, int(::SysStringLen(b))) : QString();
}

// Texts, numbers and flags as they are; arrays of texts as a list; blank and null as null.
QVariant Valor(VARIANT &v)
{
    switch (v.vt) {
    case VT_BSTR: {
        const QString t = Texto(v.bstrVal).trimmed();
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    case VT_BOOL:
        return QVariant(v.boolVal != VARIANT_FALSE);
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT: {
        // Numbers leave as text, so 19045 becomes "19045". The conversion goes into a second
        // VARIANT, which owns the new string and must be cleared; `v` remains the caller's to
        // clear.
        VARIANT n;
        ::VariantInit(&n);
        QVariant r;
        if (SUCCEEDED(::VariantChangeType(&n, &v, 0, VT_BSTR)))
            r = QVariant(Texto(n.bstrVal));
        ::VariantClear(&n);
        return r;
    }
    case VT_ARRAY | VT_BSTR: {
        QStringList lista;
        BSTR *itens = nullptr;
        // Access locks the array until the matching unaccess call. The strings still belong to the
        // array, so they are copied and not freed here.
        if (SUCCEEDED(::SafeArrayAccessData(v.parray, reinterpret_cast<void **>(&itens)))) {
            const LONG n = LONG(v.parray->rgsabound[0].cElements);
            for (LONG i = 0; i < n; ++i)
                lista << Texto(itens[i]);
            ::SafeArrayUnaccessData(v.parray);
        }
        // Unlike a single text, the entries are neither trimmed nor dropped when blank; only a
        // list without entries becomes null.
        return lista.isEmpty() ? QVariant() : QVariant(lista);
    }
    default:
        return QVariant();
    }
}

QVariantMap Nulos(const QStringList &propriedades)
{
    QVariantMap m;
    for (const QString &p : propriedades)
        m.insert(p, QVariant());
    return m;
}

// The management service answers in milliseconds; a hung one is not waited for.
constexpr LONG kEsperaMs = 10000;

// Every object of the class through the management service, or nothing when the service
// cannot be reached.
std::optional<QList<QVariantMap>> Consultar(const QString &classe, const QStringList &propriedades)
{
    // Stays without a value until the query is accepted. After that it holds a list, perhaps an
    // empty one.
    std::optional<QList<QVariantMap>> r;
    IWbemLocator *localizador = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                  reinterpret_cast<void **>(&localizador))))
        return r;
    IWbemServices *servico = nullptr;
    // These COM calls expect BSTRs, which carry their length in front of the text, so a plain
    // literal will not do. Each one is freed after its call.
    BSTR espaco = ::SysAllocString(L"ROOT\\CIMV2");
    const HRESULT conectado = localizador->ConnectServer(espaco, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &servico);
    ::SysFreeString(espaco);
    // The proxy's security is set before the query because the service acts in the name of the
    // calling user, which needs the impersonation level.
    if (SUCCEEDED(conectado)) {
        ::CoSetProxyBlanket(servico, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                            RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
        BSTR linguagem = ::SysAllocString(L"WQL");
        BSTR consulta = ::SysAllocString((QStringLiteral("SELECT * FROM ") + classe).toStdWString().c_str());
        IEnumWbemClassObject *objetos = nullptr;
        // With the immediate-return flag the call comes back before the results are ready, so an
        // error in the query may only show at Next.
        if (SUCCEEDED(servico->ExecQuery(linguagem, consulta, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                         nullptr, &objetos))) {
            r.emplace();
            for (;;) {
                IWbemClassObject *objeto = nullptr;
                ULONG n = 0;
                // A timeout is a success code in COM, so the result is compared with
                // WBEM_S_NO_ERROR and not tested with SUCCEEDED. The wait applies to each object,
                // not to the whole query; objects read before a timeout are kept.
                if (objetos->Next(kEsperaMs, 1, &objeto, &n) != WBEM_S_NO_ERROR || n == 0)
                    break;
                // Starting from nulls keeps the key of a property whose Get fails.
                QVariantMap m = Nulos(propriedades);
                for (const QString &p : propriedades) {
                    VARIANT v;
                    ::VariantInit(&v);
                    if (SUCCEEDED(objeto->Get(p.toStdWString().c_str(), 0, &v, nullptr, nullptr)))
                        m.insert(p, Valor(v));
                    ::VariantClear(&v);
                }
                r->append(m);
                objeto->Release();
            }
            objetos->Release();
        }
        ::SysFreeString(consulta);
        ::SysFreeString(linguagem);
        servico->Release();
    }
    localizador->Release();
    return r;
}

} // namespace

QList<QVariantMap> ConsultarGestao(const QString &classe)
{
    const QStringList propriedades = Propriedades(classe);
    if (propriedades.isEmpty())
        return {};
    // Fails when the thread already runs COM in another mode. COM still works then, but this call
    // took no reference, so only a success, S_FALSE included, is balanced below. Consultar
    // releases its interfaces before returning, hence before CoUninitialize.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::optional<QList<QVariantMap>> objetos = Consultar(classe, propriedades);
    if (SUCCEEDED(com))
        ::CoUninitialize();
    // A machine whose management service does not answer tells nothing, as one empty object.
    if (!objetos || objetos->isEmpty())
        return {Nulos(propriedades)};
    return *objetos;
}

std::optional<quint64> IdentificadorVolumeRaiz()
{
    // The volume serial number has 32 bits and is widened to the common return type; the null
    // arguments are details not asked for.
    DWORD serie = 0;
    if (!::GetVolumeInformationW(L"C:\\", nullptr, 0, &serie, nullptr, nullptr, nullptr, 0))
        return std::nullopt;
    return quint64(serie);
}

} // namespace plataforma
