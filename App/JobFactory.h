// The drawings and writers of the library for the conversion job, and the library's start-up.
//
// A row is loaded by the picture class that the document's extension registry gives for its extension (".dwg",
// ".dxf"): a reader registers its class there in a start-up function of its own, which InitializeLibrary calls. A
// row whose extension has no reader in this build fails with the reason. DXF targets are written by TkvCADtoDXF of
// the chosen version, DWG targets by TkvCADtoDWG as R2000 files.
#pragma once

#include "ConvertJob.h"

// Registers the model's classes and starts the picture module and the readers this build has; once per process,
// on the main thread, before the first job.
void InitializeLibrary();

class TLibraryJobFactory : public TJobFactory {
public:
  std::string MissingWriter(TJobDirection ADirection) const override;
  std::unique_ptr<TJobDrawing> Load(const std::filesystem::path& AFile, TJobDirection ADirection) override;
  std::vector<std::string> Write(TJobDrawing& ADrawing, const std::filesystem::path& ATarget, TJobDirection ADirection,
             TkvDWGVersion AVersion) override;
};
