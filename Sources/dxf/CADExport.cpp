/*
 * Runs a save as a fixed sequence of virtual steps and leaves the format to overrides. SaveToFile
 * wraps SaveToStream with a replacement file, then commits or discards. Warnings gathered on the
 * way stay readable until the next save clears them. Both conditional error helpers end in the
 * virtual RaiseError, so one override changes the exception class for both.
 */
#include "dxf/CADExport.h"

#include <algorithm>

#include "document/DXFConv.h"
#include "foundation/kvFunctionText.h"
#include "picture/CADImage.h"

TkvCADExport::TkvCADExport(TkvCADImage* APicture) : FCADImage(APicture) {}

TkvCADExport::~TkvCADExport() = default;

void TkvCADExport::SaveToStream(plat::TStream& AStream)
{
  FWarnings.clear();
  BeginExport(AStream);
  try {
    DoExport(AStream);
  } catch (...) {
    EndExport(AStream);
    throw;
  }
  EndExport(AStream);
}

void TkvCADExport::SaveToFile(const std::filesystem::path& AFileName)
{
  plat::TFileReplacement file(AFileName);
  // Declared after the replacement file, so on return or exception the name is cleared before that
  // file object is destroyed.
  struct TTargetScope {
    std::filesystem::path& Field;
    ~TTargetScope() { Field.clear(); }
  } scope{FTargetFileName};
  FTargetFileName = AFileName;
  try {
    SaveToStream(file.Stream());
    // Inside the try, so a commit that throws also reaches DiscardFiles.
    CommitFiles(&file);
  } catch (...) {
    DiscardFiles();
    throw;
  }
}

void TkvCADExport::CommitFiles(plat::TFileReplacement* ATarget)
{
  if (ATarget) ATarget->Commit();
}

void TkvCADExport::ApplyParams(const TkvExportParams&) {}

void TkvCADExport::AddWarning(const UnicodeString& AWarning)
{
  // A name of the drawing (an application's, read from a damaged file) may hold any character: none breaks a message.
  const UnicodeString warning = EscapeForMessage(AWarning, UnicodeString::npos);
  // Compared after escaping, as the stored texts are; first-seen order is kept.
  if (std::find(FWarnings.begin(), FWarnings.end(), warning) == FWarnings.end()) FWarnings.push_back(warning);
}

void TkvCADExport::Progress(gfx::ProgressStage AStage, uint8_t APercent)
{
  if (OnProgress) OnProgress(this, AStage, APercent, false, gfx::Rect{}, UnicodeString());
}

void TkvCADExport::RaiseErrorIf(bool ACondition, const UnicodeString& AMessage) const
{
  if (ACondition) RaiseError(AMessage);
}

void TkvCADExport::RaiseErrorFmtIf(bool ACondition, const UnicodeString& AFormat,
                                   std::initializer_list<UnicodeString> AArgs) const
{
  if (!ACondition) return;
  UnicodeString message;
  auto arg = AArgs.begin();
  for (size_t i = 0; i < AFormat.size(); ++i) {
    // Arguments are not scanned again: "No handle: %s" with "a%s" gives "No handle: a%s". Once
    // they run out, a further "%s" is copied as it stands.
    if (AFormat[i] == u'%' && i + 1 < AFormat.size() && AFormat[i + 1] == u's' && arg != AArgs.end()) {
      message += *arg++;
      ++i;
    } else {
      message += AFormat[i];
    }
  }
  RaiseError(message);
}

void TkvCADExport::BeginExport(plat::TStream&) {}

void TkvCADExport::EndExport(plat::TStream&)
{
  // The log record names the document written; the stream is no library object, so Obj stays nil.
  TkvLogParam param;
  param.Operation = loSave;
  // The document's address serves as the id, 0 when GetConverter returns nil.
  param.Id = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(GetConverter()));
  NotifyLogListeners(param);
}

void TkvCADExport::PrepareExtraBlock() {}

void TkvCADExport::RaiseError(const UnicodeString& AMessage) const { throw Exception(AMessage); }
