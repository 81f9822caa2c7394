// Free routines over the shared geometric records: point and vector arithmetic, lengths, tolerant comparisons,
// scalar helpers, boxes, matrices and the object coordinate system (OCS) of DXF.
//
// Conventions:
// - Matrices are in row form: a point (x, y, z) maps to x*EX + y*EY + z*EZ + E0; a direction maps without E0.
// - MultiplyMatrix(A, B) applies A first, then B. MultiplyMatrix2D(A, B) works on the XY parts and applies B first.
// - Angles are in degrees unless a routine says radians; degree/radian conversions run in long double.
// - Tolerances: an eps of 0 means 1e-9; a length counts as 0 when its square does not exceed the threshold (1e-9
//   unless the routine takes one).
// - Results are new records (or output parameters); no routine allocates or keeps state.
#pragma once

#include <cstdint>

#include "foundation/kvConsts.h"

// ---------------------------------------------------------------------------------------------------------------
// Tolerance tests.

// The tolerance of the geometry routines below (points, planes, sides).
inline constexpr double kvGeometryEps = 1e-9;

// 1 when X > 1e-9, -1 when X < -1e-9, else 0.
int SignEps(double X);
// -1e-9 < X < 1e-9 (strict).
bool IsNearZero(double X);
// |X| < Tol (strict).
bool IsBelowTolerance(double X, double Tol);

// ---------------------------------------------------------------------------------------------------------------
// Point and vector arithmetic. The XY forms set Z = 0 in the result.

TFPoint SumFPoints(const TFPoint& A, const TFPoint& B);
TFPoint SubtractPoint(const TFPoint& A, const TFPoint& B);
TFPoint AddPointXY(const TFPoint& A, const TFPoint& B);
TFPoint SubtractPointXY(const TFPoint& A, const TFPoint& B);
TF2DPoint AddF2DPoint(const TF2DPoint& A, const TF2DPoint& B);
TPoint AddIntPoint(const TPoint& A, const TPoint& B);
TPoint SubtractIntPoint(const TPoint& A, const TPoint& B);
bool IsSameIntPoint(const TPoint& A, const TPoint& B);
TFPoint MidPoint(const TFPoint& A, const TFPoint& B);
TFPoint MidPointXY(const TFPoint& A, const TFPoint& B);
// 2*B - A: A reflected through B.
TFPoint ReflectPoint(const TFPoint& A, const TFPoint& B);
// Component-wise product (a point scaled by a scale vector).
TFPoint MultiplyPoints(const TFPoint& A, const TFPoint& B);
TFPoint ScalePoint(const TFPoint& P, double S);
TF2DPoint ScaleF2DPoint(const TF2DPoint& P, double S);
TFPoint NegatePoint(const TFPoint& P);
TFPoint AbsPoint(const TFPoint& P);
// (1/X, 1/Y, 1/Z); (1, 1, 1) when any component is exactly 0.
TFPoint InvertScaleVector(const TFPoint& S);
// In place: (X, Y) becomes (Y, -X).
void TurnVectorCW(TFPoint& P);
// Exact comparisons with (1, 1, 1) and (0, 0, 1).
bool IsScaleNotUnit(const TFPoint& S);
bool IsExtrusionNotDefault(const TFPoint& N);

void SwapPoints(TFPoint& A, TFPoint& B);
void SwapF2DPoints(TF2DPoint& A, TF2DPoint& B);
void SwapDoubles(double& A, double& B);
void ExchangeDoubles(double& A, double& B);
void SwapIntegers(int32_t& A, int32_t& B);
void SwapPointers(void*& A, void*& B);

// ---------------------------------------------------------------------------------------------------------------
// Products, lengths and distances.

double DotProduct(const TFPoint& A, const TFPoint& B);
TFPoint CrossProduct(const TFPoint& A, const TFPoint& B);
// A.X*B.Y - A.Y*B.X.
double CrossProductXY(const TFPoint& A, const TFPoint& B);
// A*D - B*C.
double Det2(double A, double B, double C, double D);
double SquaredLength(const TFPoint& P);
// sqrt(X^2 + Y^2 + Z^2); 0 when the square does not exceed 1e-9.
double LengthAbove(double X, double Y, double Z);
double VectorLength(const TFPoint& P);
// The unit vector; a zero vector comes back unchanged.
TFPoint NormalizeVector(const TFPoint& P);
// The unit vector from A to B; the zero point when A equals B exactly.
TFPoint DirectionVector(const TFPoint& A, const TFPoint& B);
double PointDistanceSquared(const TFPoint& A, const TFPoint& B);
double F2DPointDistanceSquared(const TF2DPoint& A, const TF2DPoint& B);
double PointDistanceXYSquared(const TFPoint& A, const TFPoint& B);
// XY distances, 0 when the square does not exceed 1e-9.
double PointDistanceXY(const TFPoint& A, const TFPoint& B);
double IntPointDistance(const TPoint& A, const TPoint& B);
// sqrt(|A^2 + B^2|); 0 when the result is not finite (overflow, NaN).
double SafeHypot(double A, double B);
// |L / m|, m the largest magnitude of the column sums of the matrix's 3x3 part; |L| when m is 0.
double UnscaleLength(double L, const TFMatrix& M);

// ---------------------------------------------------------------------------------------------------------------
// Scalar routines.

// sqrt(X); 0 when X <= 1e-9.
double SafeSqrt(double X);
// The arcsine in radians; X >= 1 gives pi/2, X <= -1 gives -pi/2.
double SafeArcSin(double X);
// Value - Divisor*Trunc(Value/Divisor): the remainder keeps the sign of Value.
double FloatMod(double Value, double Divisor);
// When |Angle| < 2147483647: the angle FloatMod 360 (2*pi with Radians) and true; otherwise unchanged and false.
bool ReduceAngle(double& Angle, bool Radians = false);
// FloatMod(|B - A|, 360) < 1e-9.
bool IsEqualAngle(double A, double B);
// The value is the largest double (the marker of a missing value), by the relative rule with eps 1e-9.
bool IsMaxDoubleValue(double Value);
bool IsEven(int64_t Value);
double MaxOfDoubles(double A, double B);
double MinOfDoubles(double A, double B);
int32_t MaxOfIntegers(int32_t A, int32_t B);
int32_t MinOfIntegers(int32_t A, int32_t B);
double DegreesToRadians(double Degrees);
double RadiansToDegrees(double Radians);
// X*2*pi.
double CircleLength(double X);
// R*|A2 - A1|*pi/180.
double ArcLengthOfAngles(double R, double A1, double A2);
double CircleArea(double R);
// Round to a 32-bit integer, saturating at the ends of the range; NaN gives 0.
int32_t RoundToInt32(double X);
// The bit count of a byte count as two 32-bit halves: Lo = N*8 (wrapping), Hi = N shr 29.
TkvInt64 ByteCountToBits(uint32_t N);

// ---------------------------------------------------------------------------------------------------------------
// Tolerant point comparisons.

// X, Y and Z each within Eps (not above; an Eps of 0 means 1e-9).
bool IsEqualPoints(const TFPoint& A, const TFPoint& B, double Eps = 0);
// X and Y each differ by less than Eps (strict; an Eps of 0 means 1e-9).
bool IsEqualPointsXY(const TFPoint& A, const TFPoint& B, double Eps = 0);
bool IsEqualF2DPoints(const TF2DPoint& A, const TF2DPoint& B, double Eps = 0);
// Each axis differs by less than the matching component of Tol (strict).
bool IsEqualPointsByAxes(const TFPoint& A, const TFPoint& B, const TFPoint& Tol);

// ---------------------------------------------------------------------------------------------------------------
// Boxes. Top is the larger Y; the empty box is the inverted sentinel, so the first point added sets every bound.

void GrowBox(TFRect& Box, const TFPoint& P);
void GrowBoxXY(TFRect& Box, const TF2DPoint& P);
void GrowF2DRect(TF2DRect& Box, const TF2DPoint& P);
// Screen orientation: Left and Top become the minimum, Right and Bottom the maximum.
void GrowIntRect(TRect& R, const TPoint& P);
// Left - DX, Right + DX, Top + DY, Bottom - DY, Z1 - DZ, Z2 + DZ.
void InflateBox(TFRect& Box, double DX, double DY, double DZ);
// (|Right - Left|, |Top - Bottom|).
TF2DPoint BoxSizeXY(const TFRect& Box);
// Size.X >= Size.Y.
bool IsLandscape(const TF2DPoint& Size);
// Any value NaN, or Right < Left, Top < Bottom or Z2 < Z1.
bool IsInvalidBox(const TFRect& Box);
// Every value a finite number (no NaN, no infinity).
bool IsFiniteBox(const TFRect& Box);
bool IsFiniteMatrix(const TFMatrix& M);
// XY relation, every comparison through SignEps of the difference: -1 when A and B do not overlap, 1 when A
// contains B, else 0. Boxes that share only an edge overlap.
int ClassifyBoxes(const TFRect& A, const TFRect& B);
// The axis-aligned box of the eight transformed corners. The box must be valid (see IsInvalidBox).
void TransformBox(TFRect& Box, const TFMatrix& M);
TFRect TransformBoxCopy(const TFRect& Box, const TFMatrix& M);
// Rounded to integers (saturated to the 32-bit range) and ordered so that Left <= Right and Top <= Bottom.
TRect F2DRectToRect(const TF2DRect& R);
// The point of a box for an attachment kind: 1..9 row by row from the top left (columns Left, centre, Right; rows
// Top, middle, Bottom); 10 gives X = 0 and Y = (Top + Bottom - Offset)/2; any other kind (Left, Top). Z is Z1.
TFPoint BoxAttachmentPoint(int Kind, const TFRect& Box, double Offset);

// ---------------------------------------------------------------------------------------------------------------
// Matrices.

TFMatrix TranslationMatrix(const TFPoint& P);
TFMatrix TranslationMatrixXYZ(double X, double Y, double Z);
void SetMatrixOrigin(TFMatrix& M, const TFPoint& P);
TFMatrix UniformScaleMatrix(double S);
TFMatrix ScaleMatrix(double SX, double SY, double SZ);
// Diagonal S.X, S.Y, S.Z with E0 = P; all other entries 0.
TFMatrix ScaleOriginMatrix(const TFPoint& S, const TFPoint& P);
// Counter-clockwise rotation about Z by A degrees; multiples of 90 degrees (within 1e-9 of a quarter turn) are
// exact.
TFMatrix RotationMatrixZ(double A);
// Rotation about a world axis by Angle radians. An angle within Tol (in quarter turns) of a multiple of 90
// degrees takes its sine and cosine exactly from {-1, 0, 1}.
TFMatrix AxisRotationMatrix(TkvAxes Axis, double Angle, double Tol);
// Identity with EX = (A, B, 0), EY = (C, D, 0), E0 = (E, F, 0).
TFMatrix AffineMatrix2D(double A, double B, double C, double D, double E, double F);
// Identity with EY.X = tan(AngleX) and EX.Y = tan(AngleY) (degrees); the identity when a tangent is not finite.
TFMatrix SkewMatrix(double AngleX, double AngleY);
// M followed by a scale: the X, Y and Z components of all four rows multiplied by S.X, S.Y and S.Z.
TFMatrix ScaleMatrixBy(const TFMatrix& M, const TFPoint& S);
// M followed by a translation.
TFMatrix TranslateMatrix(const TFMatrix& M, double X, double Y, double Z);
TFMatrix TranslateMatrixByPoint(const TFMatrix& M, const TFPoint& P);
// The 3D product: transforming by the result equals transforming by A, then by B.
TFMatrix MultiplyMatrix(const TFMatrix& A, const TFMatrix& B);
// The product of the XY parts (X and Y of EX, EY, E0) with B applied first, then A; all other entries are those of
// the identity.
TFMatrix MultiplyMatrix2D(const TFMatrix& A, const TFMatrix& B);
// The 3x3 part transposed and E0 negated: the inverse of a pure rotation (one without translation).
TFMatrix TransposeMatrix(const TFMatrix& M);
TFPoint TransformPoint(const TFPoint& P, const TFMatrix& M);
TFPoint TransformVector(const TFPoint& P, const TFMatrix& M);
// X and Y of TransformPoint, each rounded; a value whose magnitude is not below 2147483647 becomes 2147483647 (the
// off-screen marker, whatever the sign).
TPoint TransformPointToIntPoint(const TFPoint& P, const TFMatrix& M);
// (X cos A - Y sin A, X sin A + Y cos A, Z), A in degrees.
TFPoint RotatePointXY(const TFPoint& P, double A);
// P turned about C in XY. With Absolute, Angle (radians) is the direction of the result seen from C; otherwise it
// is added to the direction of P. P comes back when it lies within sqrt(1e-9) of C.
TFPoint RotatePointAround(const TFPoint& P, const TFPoint& C, bool Absolute, double Angle);
// P turned about an axis through the origin by Angle radians (right-hand rule). P comes back for an angle below
// 1e-6 or a zero axis; the axis need not be a unit vector.
TFPoint RotateAroundAxis(const TFPoint& P, const TFPoint& Axis, double Angle);
// True when an off-diagonal entry of the 3x3 part exceeds 1e-6 in magnitude; with Check also true unless
// EX.X > 1e-6, EY.Y < -1e-6 (Y mirrored) and |EX.X / EY.Y| is within 0.15 of 1.
bool IsMatrixNotAxisAligned(const TFMatrix& M, bool Check);
// The lengths of EX, EY and EZ (0 when the square does not exceed Threshold); near-zero components are filled in:
// all three give Threshold*10 each, one takes the average of the other two, two copy the remaining one.
TFPoint ExtractMatrixScale(const TFMatrix& M, double Threshold);
// Splits a placement into scale, rotation angle about the normal (degrees), normal and origin (E0 in object
// coordinates of the normal). A rotation whose sine is negative comes out as the mirrored angle with the X and Y
// scales negated. For a placement built by InsertMatrix with a uniform scale, InsertMatrix of the parts rebuilds it.
void DecomposeMatrix(const TFMatrix& M, TFPoint& Scale, double& Angle, TFPoint& Normal, TFPoint& Origin);
// Splits the XY part into translation, scale and angle (degrees); a mirrored Y axis gives a negative Y scale. True
// when the images of the X and Y axes are perpendicular.
bool DecomposeMatrix2D(const TFMatrix& M, TFPoint& Translation, TFPoint& Scale, double& Angle);

// ---------------------------------------------------------------------------------------------------------------
// The object coordinate system (the arbitrary axis algorithm of DXF).

// The unit axes of a normal: AZ is the normal normalised; AX = W x N normalised with W = (0, 1, 0) when both |AZ.X|
// and |AZ.Y| are below 1/64, else (0, 0, 1); AY = N x AX normalised. A normal of no length or not finite gives the
// world axes, as (0, 0, 1) does (the object coordinates of such a normal are world coordinates).
void GetArbitraryAxes(const TFPoint& N, TFPoint& AX, TFPoint& AY, TFPoint& AZ);
// In place: world to object coordinates and back; exact inverses for a non-zero normal.
void WCSToOCS(TFPoint& P, const TFPoint& N);
void OCSToWCS(TFPoint& P, const TFPoint& N);
// Rows AX, AY, AZ, no translation: object to world.
TFMatrix ExtrusionMatrix(const TFPoint& N);
// RotationMatrixZ(A) applied first, then ExtrusionMatrix(N).
TFMatrix ExtrusionRotationMatrix(const TFPoint& N, double A);
// The placement of a block reference: Start, then a translation by Offset (callers pass minus the block's base
// point), then the scale, then ExtrusionRotationMatrix(N, Angle), then a translation by the insertion point
// converted from object to world coordinates.
TFMatrix InsertMatrix(const TFMatrix& Start, const TFPoint& Offset, const TFPoint& Scale, const TFPoint& N,
                      double Angle, const TFPoint& InsPoint);
// World to the object system of N turned by A degrees about the normal.
TFMatrix WorldToOCSMatrix(const TFPoint& N, double A);
