// The start-up of the readers of the formats beside DWG and DXF.
#pragma once

// Registers the pictures of STL, W2D, DWF, HP-GL/2 (with PCL), CGM and SVG files with the picture registry and the
// document's extension registry.
void RegisterFormatReaders();
