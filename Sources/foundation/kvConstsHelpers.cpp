// Small helper routines of the foundation: tolerances, value checks, layout block names, paths, log listeners.
#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/kvConsts.h"

namespace {
// Stands in for an Eps of 0 in IsEqualFPointsEps and IsZeroEps.
constexpr double kDefaultEps = 1e-9;
}  // namespace

// Threshold is compared with the squared distance, while the result is the plain distance. For
// points 3 and 4 apart on two axes, d2 is 25: a Threshold of 24 returns 5, a Threshold of 25
// returns 0.
double PointDistanceAbove(const TFPoint& A, const TFPoint& B, double Threshold)
{
  const double dx = A.X - B.X, dy = A.Y - B.Y, dz = A.Z - B.Z;
  const double d2 = dx * dx + dy * dy + dz * dz;
  return d2 > Threshold ? std::sqrt(d2) : 0.0;
}

// The tolerance grows with the smaller magnitude but never drops below Eps. With Eps 0.001, 2000
// and 2001 are equal (1 <= 2), while near 0.5 the limit stays 0.001. An Eps of 0 means exact
// equality here, not a default.
bool IsNearlyEqualRel(double A, double B, double Eps)
{
  return std::fabs(A - B) <= std::max(Eps, Eps * std::min(std::fabs(A), std::fabs(B)));
}

bool IsNearlyEqualRelExt(long double A, long double B, long double Eps)
{
  return std::fabs(A - B) <= std::max(Eps, Eps * std::min(std::fabs(A), std::fabs(B)));
}

// Each axis is tested separately, so with Eps 1 points differing by (1, 1, 1) are equal although
// they lie about 1.73 apart.
bool IsEqualFPointsEps(const TFPoint& A, const TFPoint& B, double Eps)
{
  if (Eps == 0) Eps = kDefaultEps;
  return std::fabs(A.X - B.X) <= Eps && std::fabs(A.Y - B.Y) <= Eps && std::fabs(A.Z - B.Z) <= Eps;
}

bool IsZeroEps(double Value, double Eps)
{
  if (Eps == 0) Eps = kDefaultEps;
  return std::fabs(Value) <= Eps;
}

// Anything but 0 and 1, negative numbers included, gives attEnable.
TkvAttributeMode AttributeModeOf(int N)
{
  if (N == 0) return attDisable;
  if (N == 1) return attNormal;
  return attEnable;
}

int CheckedArrowType(int32_t N)
{
  // Only the low byte counts: 0x105 gives 5, and both 255 and -1 give 255, hence -1. Other bytes
  // above ArrowNamesHigh fall back to 0.
  const int b = N & 0xFF;
  if (b == 255) return -1;
  return b <= ArrowNamesHigh ? b : 0;
}

TkvPlotRotation PlotRotationOf(int32_t N)
{
  // The range is checked before the cast so that no value outside 0..3 becomes an enumerator.
  return N >= 0 && N <= 3 ? static_cast<TkvPlotRotation>(N) : prNoRotation;
}

UnicodeString OwnAppIDName() { return u"CORVANE"; }

UnicodeString AddPathDelimiter(std::u16string_view S)
{
  // An empty path stays empty; adding the delimiter would turn it into the root.
  UnicodeString r(S);
  if (!r.empty() && r.back() != u'/') r += u'/';
  return r;
}

// Case is ignored and a leading '$' counts as '*'. Model space is 0, bare paper space 1, and a
// numbered one its number plus 2: "$Paper_Space3" gives 5. Other names give -1.
int32_t LayoutBlockIndex(std::u16string_view Name)
{
  UnicodeString s = UpperCase(Name);
  if (!s.empty() && s[0] == u'$') s[0] = u'*';
  if (s == u"*MODEL_SPACE") return 0;
  constexpr std::u16string_view paper = u"*PAPER_SPACE";
  if (s.compare(0, paper.size(), paper) != 0) return -1;
  const std::u16string_view rest = std::u16string_view(s).substr(paper.size());
  if (rest.empty()) return 1;
  // Decimal digits only (no sign, blank or hexadecimal prefix), and a result that fits.
  if (rest.find_first_not_of(u"0123456789") != std::u16string_view::npos) return -1;
  int64_t n = 0;
  // The limit leaves room for the + 2 below; digits too long for 64 bits fail in the conversion.
  if (!TryStrToInt64(rest, n) || n > std::numeric_limits<int32_t>::max() - 2) return -1;
  return static_cast<int32_t>(n + 2);
}

// ---------------------------------------------------------------------------------------------------------------
// Log listeners

TkvLogListeners::~TkvLogListeners() { Clear(); }

void TkvLogListeners::Add(std::unique_ptr<TkvLogListener> L)
{
  if (!L) return;
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // The pointer is stored before release(), so if push_back throws, L still owns the listener.
  FItems.push_back(L.get());
  L.release();
}

// Ownership goes back to the caller. A pointer not in the list yields null, so it never gains a
// second owner.
std::unique_ptr<TkvLogListener> TkvLogListeners::Remove(TkvLogListener* L)
{
  std::lock_guard<std::recursive_mutex> lock(FLock);
  const auto it = std::find(FItems.begin(), FItems.end(), L);
  if (it == FItems.end()) return nullptr;
  FItems.erase(it);
  return std::unique_ptr<TkvLogListener>(L);
}

size_t TkvLogListeners::Count() const
{
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return FItems.size();
}

void TkvLogListeners::Clear()
{
  std::vector<TkvLogListener*> items;
  {
    // The list is emptied under the lock but disposed of after it, so code run by the disposal
    // finds an empty list and an unlocked mutex.
    std::lock_guard<std::recursive_mutex> lock(FLock);
    items.swap(FItems);
  }
  ClearObjectList(items, true);
}

void TkvLogListeners::Notify(const TkvLogParam& P)
{
  // Held during the calls: other threads wait, while a listener may re-enter on this thread
  // because the mutex is recursive. One added meanwhile is first called by the next Notify.
  std::lock_guard<std::recursive_mutex> lock(FLock);
  if (FItems.empty()) return;
  // A listener may remove listeners while it is called: go through the listeners as they were, and skip those no
  // longer in the list when their turn comes.
  const std::vector<TkvLogListener*> snapshot = FItems;
  for (TkvLogListener* l : snapshot)
    if (std::find(FItems.begin(), FItems.end(), l) != FItems.end()) l->LogEvent(P);
}

TkvLogListeners& LogListeners()
{
  // Built on the first call, so it is ready even for code running during static initialisation.
  static TkvLogListeners listeners;
  return listeners;
}

void NotifyLogListeners(const TkvLogParam& P) { LogListeners().Notify(P); }
