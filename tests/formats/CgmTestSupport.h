// Decoders over test bytes for the CGM tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/CGMElements.h"
#include "formats/CGMReader.h"
#include "platform/Streams.h"

namespace cgm_test {

// A decoder holding the bytes, at its start and in its default state (filled as the picture fills it: from a stream).
template <typename TReader>
std::unique_ptr<TReader> ReaderOf(std::string_view ABytes)
{
  plat::TMemoryStream source(std::vector<uint8_t>(ABytes.begin(), ABytes.end()));
  auto reader = std::make_unique<TReader>();
  reader->InitInternalParams(&source);
  return reader;
}

inline std::unique_ptr<TkvCGMReaderBin> BinaryReader(const std::vector<uint8_t>& ABytes)
{
  return ReaderOf<TkvCGMReaderBin>(std::string_view(reinterpret_cast<const char*>(ABytes.data()), ABytes.size()));
}

inline std::unique_ptr<TkvCGMReaderStr> TextReader(std::string_view AText) { return ReaderOf<TkvCGMReaderStr>(AText); }

// The element loop over a decoder, remembering the elements it was handed and those passed on to the picture.
class RecordingProcessor : public TkvCGMProcessor {
public:
  explicit RecordingProcessor(std::unique_ptr<TkvCGMReader> AReader, TkvDXFConverter* AConverter = nullptr)
      : TkvCGMProcessor(AConverter)
  {
    SetReader(std::move(AReader));
  }
  std::vector<int> Elements;
  std::vector<int> PictureElements;
  std::vector<UnicodeString> Fonts;

protected:
  void DoElement(int AElement) override
  {
    Elements.push_back(AElement);
    TkvCGMProcessor::DoElement(AElement);
  }
  void DoPictureElement(int AElement) override { PictureElements.push_back(AElement); }
  void DoFontList(const std::vector<UnicodeString>& ANames) override { Fonts = ANames; }
};

}  // namespace cgm_test
