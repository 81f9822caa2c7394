/*
 * Calls the register function of each format reader in turn, so that one call at start-up makes
 * them available.
 */
#include "formats/FormatReaders.h"

#include "formats/CGMImage.h"
#include "formats/DWFImage.h"
#include "formats/HPGLImage.h"
#include "formats/STLImage.h"
#include "formats/SVGReader.h"
#include "formats/W2DImage.h"

void RegisterFormatReaders()
{
  RegisterSTLReader();
  RegisterW2DReader();
  RegisterDWFReader();
  RegisterHPGLReader();
  RegisterCGMReader();
  RegisterSVGReader();
}
