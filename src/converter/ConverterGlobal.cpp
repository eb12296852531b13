/*
 * Holds the converter's process-wide settings and the last-used encoder block, and moves them
 * between these globals and the stored preferences. InitGlobalData creates the preference store
 * and the format catalogue, installs the default-target provider, then fills each global from
 * preferences or from a fallback. LoadGlobalEncodeParam needs the catalogue, and without it keeps
 * a zeroed block. SaveGlobalSettings and SaveGlobalEncodeParam write the same keys back, and
 * ResetGlobalData returns each global to its starting value. The kBoolSettings table ties seven
 * flags to their keys, so reset, load and save stay in step. Helpers at the end convert
 * four-character codes and pick the preferred language.
 */
#include "converter/ConverterGlobal.h"

#include "converter/ConverterUtilities.h"
#include "converter/IM_MediaItemExtended.h"
#include "converter/TBMultiMediaItem.h"
#include "platform/log/ScribletLogger.h"
#include "platform/AppPaths.h"
#include "platform/MainBundle.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <cstring>

// Null until InitGlobalData creates it and again after ResetGlobalData; both save functions return
// early while it is null.
std::unique_ptr<MacPreferences> g_productSettings;
// Preset catalogue; while it is null, LoadGlobalEncodeParam keeps a zeroed block and the
// default-target provider answers false.
std::unique_ptr<EncFormatMgr> g_formatMgr;
// Encoder block for the next conversion, filled by LoadGlobalEncodeParam and persisted by
// SaveGlobalEncodeParam.
IM_EncodeParamEx g_encodeParam = EncodeParamData::zeroed();
QString g_strVideoOutputPath;
QString g_strAudioOutputPath;
QString g_strSnapFolder;
QString g_strDefaultSubtitleEncoding;
QString g_strDefaultSubtitleFontName;
bool g_bAnalysisDVD = false;
bool g_bSilentPlayMode = false;
bool g_bOpenSnapFoler = false;
bool g_bExportToItunesLib = false;
bool g_bKeepDvdChapterMarks = false;
bool g_bOnlyLoadMainTitle = false;
bool g_bIgnorShortTitle = false;
// These two flags are saved and restored with the encoder block under kLastUsedEnc, not through
// the settings table.
bool g_bCustomVideoBitrate = false;
bool g_bCustomAudioBitrate = false;
int g_iFunctionMode = 0;

namespace {

// Empty means the bundled resource is used; these are set only through setOverridesForTesting.
QString g_formatOverride;
QString g_imageListOverride;

const char *const kLastUsedFormat = "Marrowin/LastUsedFormatID";
const char *const kLastUsedEnc = "Marrowin/LastUsedEnc";

// Binds a preference key to the global flag it is loaded into and saved from.
struct BoolSetting
{
    const char *key;
    bool *variable;
};

// One row per persisted flag: ResetGlobalData, InitGlobalData and SaveGlobalSettings all walk this
// table, so a flag added here is cleared, read and written without further changes.
const BoolSetting kBoolSettings[] = {
    {"AnalysisDVDKey", &g_bAnalysisDVD},
    {"SilentPlayModeKey", &g_bSilentPlayMode},
    {"OpenSnapFolderImmediatelyKey", &g_bOpenSnapFoler},
    {"ExportToItunesLibKey", &g_bExportToItunesLib},
    {"KeepDvdChapterMarksKey", &g_bKeepDvdChapterMarks},
    {"OnlyLoadMainTitleWhenLoadKey", &g_bOnlyLoadMainTitle},
    {"IgnorShortDVDTitleWhenLoadKey", &g_bIgnorShortTitle},
};

// Returns the stored user-defaults path passed through AppPaths::mapPath, or the fallback as given
// when nothing is stored; the fallback itself is not mapped.
QString folderOfDefault(const char *key, const QString &fallback)
{
    const QString stored = UserDefaults::standard().stringForKey(QLatin1String(key));
    return stored.isEmpty() ? fallback : AppPaths::mapPath(stored);
}

double cutRate(double rate) { return std::trunc((rate + 0.001) * 100.0) / 100.0; }

void installDefaultTargets()
{
    // The default conversion targets come from the catalogue's MP4 and MP3 presets.
    TBMultiMediaItem::setDefaultSettingsProvider([](bool audioPreset, IM_EncodeParamEx *block) {
        // A missing catalogue or preset reports false and leaves the caller's block untouched.
        if (!g_formatMgr)
            return false;
        const auto preset = audioPreset ? g_formatMgr->defaultMp3Format() : g_formatMgr->defaultMp4Format();
        if (!preset)
            return false;
        preset->getDefaultSettings(block);
        return true;
    });
}

} // namespace

namespace ConverterResources {

QString formatFile()
{
    // With no override set, the bundle resource named Format with extension std is used.
    return g_formatOverride.isEmpty() ? MainBundle::pathForResource(QStringLiteral("Format"), QStringLiteral("std"))
                                      : g_formatOverride;
}

QString imageListFile()
{
    return g_imageListOverride.isEmpty() ? QStringLiteral(":/converter/Images/ImageMgr.xml") : g_imageListOverride;
}

// The overrides are read each time formatFile or imageListFile is called, so a format override
// must be set before InitGlobalData to take effect there; empty strings restore the bundled files.
void setOverridesForTesting(const QString &formatFile, const QString &imageListFile)
{
    g_formatOverride = formatFile;
    g_imageListOverride = imageListFile;
}

} // namespace ConverterResources

QString ProductSupportFolder()
{
    QString product = QStringLiteral("Orrisca Studio");
    // Spaces in the product name become underscores before it joins the support path.
    product.replace(u' ', u'_');
    return AppPaths::mapPath(QStringLiteral("~/Library/Application Support/iQuenmark/") + product);
}

void ResetGlobalData()
{
    // The provider is cleared first, so TBMultiMediaItem stops asking for presets before the
    // catalogue is released.
    TBMultiMediaItem::setDefaultSettingsProvider({});
    g_productSettings.reset();
    g_formatMgr.reset();
    g_encodeParam = EncodeParamData::zeroed();
    g_strVideoOutputPath.clear();
    g_strAudioOutputPath.clear();
    g_strSnapFolder.clear();
    g_strDefaultSubtitleEncoding.clear();
    g_strDefaultSubtitleFontName.clear();
    for (const BoolSetting &s : kBoolSettings)
        *s.variable = false;
    g_bCustomVideoBitrate = false;
    g_bCustomAudioBitrate = false;
    g_iFunctionMode = 0;
}

void InitGlobalData()
{
    // Read first because both subtitle defaults below depend on it.
    const QString language = FirstPreferredLanguage();
    g_productSettings = std::make_unique<MacPreferences>();

    // Read from when the user has custom formats; never made for nothing.
    const QString support = ProductSupportFolder();
    // Built once the support folder is known, since the custom-format file lives there; the
    // provider installed next reads this catalogue.
    g_formatMgr = EncFormatMgr::initWithFile(ConverterResources::formatFile(), support + QStringLiteral("/CustomFormat.pro"));
    ScribletLogInfo(QStringLiteral("++++ :%1").arg(support));
    installDefaultTargets();

    MacPreferences &settings = *g_productSettings;
    // A flag is overwritten only when its key is stored; otherwise it keeps its current value,
    // which is false at start or after ResetGlobalData.
    for (const BoolSetting &s : kBoolSettings)
        if (settings.hasValueForKey(QLatin1String(s.key)))
            *s.variable = settings.boolValueForKey(QLatin1String(s.key));

    g_strVideoOutputPath = settings.stringValueForKey(QStringLiteral("VideoOutputPathKey"));
    // An unset or vanished output folder falls back to the download folder. Only in that case are
    // the download, converted and record folders created, each at its stored location or its
    // default.
    if (g_strVideoOutputPath.isEmpty() || !QFileInfo::exists(g_strVideoOutputPath)) {
        g_strVideoOutputPath = folderOfDefault("downloadedSavePath", AppPaths::defaultDownloadFolder());
        QDir().mkpath(g_strVideoOutputPath);
        QDir().mkpath(folderOfDefault("convertedPath", AppPaths::convertedFolder()));
        QDir().mkpath(folderOfDefault("recordPath", AppPaths::recordFolder()));
    }
    // The audio output path is not read from preferences and starts empty on every launch.
    g_strAudioOutputPath = QStringLiteral("");

    g_strSnapFolder = settings.stringValueForKey(QStringLiteral("SnapFolderPathKey"));
    // Snapshots follow the same rule, with the user's Desktop as the fallback.
    if (g_strSnapFolder.isEmpty() || !QFileInfo::exists(g_strSnapFolder)) {
        g_strSnapFolder = QDir::homePath() + QStringLiteral("/Desktop");
        MakeSureFolderExist(g_strSnapFolder);
    }

    g_strDefaultSubtitleEncoding = settings.stringValueForKey(QStringLiteral("DefaultSubtitleEncodingKey"));
    g_strDefaultSubtitleFontName = settings.stringValueForKey(QStringLiteral("DefaultSubtitleFontNameKey"));
    if (g_strDefaultSubtitleEncoding.isEmpty()) {
        // The default encoding follows the language: zh-Hans gets GBK, zh-Hant BIG5, ja SHIFT_JIS
        // and any other UTF-8. Its position in the code-page list is stored too, and nothing is
        // stored when the list lacks it.
        g_strDefaultSubtitleEncoding = language == QLatin1String("zh-Hans") ? QStringLiteral("GBK")
            : language == QLatin1String("zh-Hant")                          ? QStringLiteral("BIG5")
            : language == QLatin1String("ja")                               ? QStringLiteral("SHIFT_JIS")
                                                                            : QStringLiteral("UTF-8");
        const qsizetype index = IM_MediaItemExtended::externalSubtitleFontCodePagesArrayExtend().indexOf(g_strDefaultSubtitleEncoding);
        if (index >= 0)
            settings.setIntValue(index, QStringLiteral("DefaultSubtitleEncodingNameKey"));
    }
    if (g_strDefaultSubtitleFontName.isEmpty()) {
        const bool chinese = language == QLatin1String("zh-Hans") || language == QLatin1String("zh-Hant");
        g_strDefaultSubtitleFontName = chinese ? QStringLiteral("Hei")
            : language == QLatin1String("ja")  ? QStringLiteral("Hiragino Kaku")
                                               : QStringLiteral("Arial");
        // The language index stored with the font is de 1, es 2, fr 3, either Chinese 4, ja 5 and
        // any other 0; for example, fr gets Arial and index 3.
        const int languageIndex = language == QLatin1String("de") ? 1
            : language == QLatin1String("es")                     ? 2
            : language == QLatin1String("fr")                     ? 3
            : chinese                                             ? 4
            : language == QLatin1String("ja")                     ? 5
                                                                  : 0;
        settings.setIntValue(languageIndex, QStringLiteral("DefaultSubtitleLanguageKey"));
    }

    UserDefaults &defaults = UserDefaults::standard();
    // Written only when the key has no user value, so a later user choice is never replaced;
    // synchronize flushes both keys together.
    if (!defaults.hasUserValue(QStringLiteral("UseCompatabilityModeKey"))) {
        defaults.setBool(QStringLiteral("UseCompatabilityModeKey"), false);
        defaults.setBool(QStringLiteral("ShouldChangeCompatabilityModeKey"), false);
        defaults.synchronize();
    }
}

void LoadGlobalEncodeParam()
{
    // Starts from a zeroed block with the preset-defaults flag set; without a catalogue the
    // function stops here and leaves that block.
    g_encodeParam = EncodeParamData::zeroed();
    g_encodeParam.presetDefaultsFlag = 1;
    if (!g_formatMgr)
        return;
    // -1 marks no stored choice; when the catalogue has no item for the ID, its default item is
    // used instead.
    int presetId = -1;
    if (g_productSettings && g_productSettings->hasValueForKey(QLatin1String(kLastUsedFormat)))
        presetId = int(g_productSettings->intValueForKey(QLatin1String(kLastUsedFormat)));
    auto preset = g_formatMgr->formatItemForID(presetId);
    if (!preset)
        preset = g_formatMgr->defaultFormatItem();
    if (!preset)
        return;
    preset->getDefaultSettings(&g_encodeParam);
    // Snapshot of the preset values, restored unchanged when the stored set is incomplete.
    const IM_EncodeParamEx presetDefaults = g_encodeParam;

    // The last-used encoder values win only when all of them were stored.
    const QVariantMap last = g_productSettings ? g_productSettings->dictionaryValueForKey(QLatin1String(kLastUsedEnc)) : QVariantMap();
    // The two custom-bitrate flags are read on their own, whether or not the full encoder set is
    // present.
    if (last.contains(QStringLiteral("CustomVideoBitrate")))
        g_bCustomVideoBitrate = last.value(QStringLiteral("CustomVideoBitrate")).toBool();
    if (last.contains(QStringLiteral("CustomAudioBitrate")))
        g_bCustomAudioBitrate = last.value(QStringLiteral("CustomAudioBitrate")).toBool();
    static const char *const members[] = {"FourCC",       "VideoDisable",   "AudioDisable",     "VideoFourCC",
                                          "VideoWidth",   "VideoHeight",    "VideoFramerate",   "VideoBitrate",
                                          "AudioFourCC",  "AudioSampleRate", "AudioChnanel",    "AudioBitrate",
                                          "bUse2Dto3D",   "type2Dto3D",     "offset2Dto3D"};
    // All fifteen keys written by SaveGlobalEncodeParam must be present; one missing key discards
    // the whole stored set.
    bool all = true;
    for (const char *key : members)
        all = all && last.contains(QLatin1String(key));
    if (all) {
        // Values come back as 64-bit integers and are narrowed to the field widths they were saved
        // from; fields not listed here keep the preset's values.
        auto u32 = [&](const char *key) { return uint32_t(last.value(QLatin1String(key)).toLongLong()); };
        auto i32 = [&](const char *key) { return int32_t(last.value(QLatin1String(key)).toLongLong()); };
        g_encodeParam.containerFourCC = u32("FourCC");
        g_encodeParam.videoDisabled = i32("VideoDisable");
        g_encodeParam.audioDisabled = i32("AudioDisable");
        g_encodeParam.videoFourCC = u32("VideoFourCC");
        g_encodeParam.width = i32("VideoWidth");
        g_encodeParam.height = i32("VideoHeight");
        g_encodeParam.frameRate = last.value(QStringLiteral("VideoFramerate")).toDouble();
        g_encodeParam.videoBitrate = u32("VideoBitrate");
        g_encodeParam.audioFourCC = u32("AudioFourCC");
        g_encodeParam.sampleRate = u32("AudioSampleRate");
        g_encodeParam.channels = u32("AudioChnanel");
        g_encodeParam.audioBitrate = u32("AudioBitrate");
        g_encodeParam.convert2DTo3D = last.value(QStringLiteral("bUse2Dto3D")).toBool() ? 1 : 0;
        g_encodeParam.convert3DType = i32("type2Dto3D");
        g_encodeParam.convert3DOffset = i32("offset2Dto3D");
        // Sample size and bit depth are not stored and are fixed here.
        g_encodeParam.audioBitsPerSample = 16;
        g_encodeParam.presetDefaultsFlag = 1;
        g_encodeParam.videoBitDepth = 24;
    } else {
        g_encodeParam = presetDefaults;
    }
    // Applied in both branches, so a loaded rate has at most two decimals.
    g_encodeParam.frameRate = cutRate(g_encodeParam.frameRate);
}

void SaveGlobalEncodeParam()
{
    if (!g_productSettings)
        return;
    const IM_EncodeParamEx &b = g_encodeParam;
    QVariantMap last;
    last.insert(QStringLiteral("CustomVideoBitrate"), g_bCustomVideoBitrate);
    last.insert(QStringLiteral("CustomAudioBitrate"), g_bCustomAudioBitrate);
    // Each numeric field is written as qint64, which LoadGlobalEncodeParam reads back with
    // toLongLong.
    last.insert(QStringLiteral("FourCC"), qint64(b.containerFourCC));
    last.insert(QStringLiteral("VideoDisable"), qint64(b.videoDisabled));
    last.insert(QStringLiteral("AudioDisable"), qint64(b.audioDisabled));
    last.insert(QStringLiteral("VideoFourCC"), qint64(b.videoFourCC));
    last.insert(QStringLiteral("VideoWidth"), qint64(b.width));
    last.insert(QStringLiteral("VideoHeight"), qint64(b.height));
    last.insert(QStringLiteral("VideoFramerate"), cutRate(b.frameRate));
    last.insert(QStringLiteral("VideoBitrate"), qint64(b.videoBitrate));
    last.insert(QStringLiteral("AudioFourCC"), qint64(b.audioFourCC));
    last.insert(QStringLiteral("AudioSampleRate"), qint64(b.sampleRate));
    last.insert(QStringLiteral("AudioChnanel"), qint64(b.channels));
    last.insert(QStringLiteral("AudioBitrate"), qint64(b.audioBitrate));
    last.insert(QStringLiteral("bUse2Dto3D"), b.convert2DTo3D != 0);
    last.insert(QStringLiteral("type2Dto3D"), qint64(b.convert3DType));
    last.insert(QStringLiteral("offset2Dto3D"), qint64(b.convert3DOffset));
    // Auto-sync is off while the map is written, so syncPreferences flushes the store once;
    // auto-sync is then turned back on.
    g_productSettings->setAutoSync(false);
    g_productSettings->setDictionaryValue(last, QLatin1String(kLastUsedEnc));
    g_productSettings->syncPreferences();
    g_productSettings->setAutoSync(true);
}

void SaveGlobalSettings()
{
    if (!g_productSettings)
        return;
    MacPreferences &settings = *g_productSettings;
    settings.setAutoSync(false);
    // Same batching as the encoder block: one flush for all flags and paths.
    for (const BoolSetting &s : kBoolSettings)
        settings.setBoolValue(*s.variable, QLatin1String(s.key));
    // The audio output path is not saved.
    settings.setStringValue(g_strVideoOutputPath, QStringLiteral("VideoOutputPathKey"));
    settings.setStringValue(g_strSnapFolder, QStringLiteral("SnapFolderPathKey"));
    settings.setStringValue(g_strDefaultSubtitleEncoding, QStringLiteral("DefaultSubtitleEncodingKey"));
    settings.setStringValue(g_strDefaultSubtitleFontName, QStringLiteral("DefaultSubtitleFontNameKey"));
    settings.syncPreferences();
    settings.setAutoSync(true);
}

bool DisableCheckUpdateModule()
{
    const QVariant value = MainBundle::infoValue(QStringLiteral("DisableUpdate"));
    // An absent DisableUpdate entry counts as disabled, so update checks run only when the bundle
    // explicitly says false.
    return value.isValid() ? UserDefaults::toBool(value) : true;
}

// Returns en whatever the system or stored preference says; FirstPreferredLanguage is the function
// that reads them.
QString GetPreferedLanguage() { return QStringLiteral("en"); }

QString FirstPreferredLanguage()
{
    // The stored AppleLanguages list wins, and its first entry is returned as stored.
    const QStringList stored = UserDefaults::standard().stringArrayForKey(QStringLiteral("AppleLanguages"));
    if (!stored.isEmpty())
        return stored.first();
    const QLocale locale = QLocale::system();
    // Chinese maps to zh-Hant for the traditional script or the Taiwan and Hong Kong territories,
    // and to zh-Hans otherwise; these are the names InitGlobalData tests for.
    if (locale.language() == QLocale::Chinese)
        return locale.script() == QLocale::TraditionalChineseScript || locale.territory() == QLocale::Taiwan
                || locale.territory() == QLocale::HongKong
            ? QStringLiteral("zh-Hant")
            : QStringLiteral("zh-Hans");
    // Other locales give their language part: de_DE yields de, while an empty name or the C locale
    // yields en.
    const QString name = locale.name().section(u'_', 0, 0);
    return name.isEmpty() || name == QLatin1String("C") ? QStringLiteral("en") : name;
}

qint64 getFileSize(const QString &path)
{
    const QFileInfo info(path);
    // A missing file reports 0, the same as an empty one.
    return info.exists() ? info.size() : 0;
}

namespace NSStringFourCC {

QString stringFromFourCC(uint32_t code)
{
    char bytes[4];
    // Bytes are taken in memory order and reading stops at the first zero byte; spaces are then
    // removed, so the bytes m, p, 4, space give mp4.
    std::memcpy(bytes, &code, 4);
    QByteArray text;
    for (char c : bytes) {
        if (c == 0)
            break;
        text += c;
    }
    return QString::fromLatin1(text).remove(u' ');
}

uint32_t fourCCValue(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // Short text is padded with spaces and only the first four UTF-8 bytes are used, so mp4
    // becomes m, p, 4, space in memory, the reverse of stringFromFourCC; empty text gives 0.
    char bytes[4] = {' ', ' ', ' ', ' '};
    const QByteArray utf8 = text.toUtf8();
    std::memcpy(bytes, utf8.constData(), size_t(qMin<qsizetype>(utf8.size(), 4)));
    uint32_t code = 0;
    std::memcpy(&code, bytes, 4);
    return code;
}

} // namespace NSStringFourCC
