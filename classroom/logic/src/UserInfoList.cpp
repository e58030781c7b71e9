/*
 * Keeps users sorted by id and builds the rows that a list view shows for them. Records come in
 * through Insert, which adds a new user or merges into the known one and stays silent, so that
 * Assign can load a whole list and report once through OnChange. Rows are sorted by level and name
 * instead of id; their order lives in the caller's vector, which BuildItems updates in place.
 * Raised hands are kept as ids and looked up when their rows are built.
 */
#include "classlogic/UserInfoList.h"

#include <algorithm>
#include <unordered_map>

#include "classlogic/Records.h"
#include "foundation/UiText.h"
#include "rtl/Gbk.h"

namespace vizu {

// Shortens the name, not the suffix, until the caption is narrower than Width. With one unit per
// byte and a width of 10, "abcdefgh" and "(x)" measure 11, so the result is "abc...(x)" with 9. If
// no character fits, the dots and the suffix remain, even when they are wider than Width.
std::string CutCaption(std::string_view Name, std::string_view Suffix, int Width, const TTextWidth& Measure) {
  std::string whole = std::string(Name) + std::string(Suffix);
  if (Measure(whole) < Width) return whole;
  const std::string tail = "..." + std::string(Suffix);
  size_t fits = 0;
  for (size_t at = 0; at < Name.size();) {
    // Steps by whole characters, so the cut cannot split a double-byte one.
    const size_t next = at + rtl::GbkCharLength(Name, at);
    if (Measure(std::string(Name.substr(0, next)) + tail) >= Width) break;
    fits = at = next;
  }
  return std::string(Name.substr(0, fits)) + tail;
}

TUserInfoList::TUserInfoList(std::string Title, std::string CountLabel, std::string HandsTitle,
                             std::string HandsCountLabel)
    : Title(std::move(Title)),
      CountLabel(std::move(CountLabel)),
      HandsTitle(std::move(HandsTitle)),
      HandsCountLabel(std::move(HandsCountLabel)) {}

void TUserInfoList::Changed() {
  if (OnChange) OnChange(*this);
}

// Binary search by id. A missing id gives -(insert position) - 1, which is below 0 even for
// position 0. With ids 10, 20, 30, a search for 25 ends at low = 2 and returns -3; Insert turns
// that back into 2.
int TUserInfoList::IndexOf(int32_t UserId) const {
  int low = 0, high = Count() - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int32_t id = users_[middle]->UserId;
    if (id == UserId) return middle;
    if (id < UserId) low = middle + 1;
    else high = middle - 1;
  }
  return -low - 1;
}

// A Kind of 0 or more is also written into the record; a negative one only looks. The pointer
// belongs to the list and holds until that user is removed or the list is cleared or reassigned;
// inserting others does not move the record.
TUserRecord* TUserInfoList::Find(int32_t UserId, int32_t Kind) {
  const int at = IndexOf(UserId);
  if (at < 0) return nullptr;
  TUserRecord* r = users_[at].get();
  if (Kind >= 0) r->ListKind = Kind;
  return r;
}

// Only a stored record without a name is replaced as a whole. Otherwise the stored fields stay,
// and just the session and machine ids come from the new record. The id is the same in both, so
// the sort order holds.
void TUserInfoList::Merge(TUserRecord& Stored, const TUserRecord& Record) const {
  if (Stored.UserName.empty()) Stored = Record;
  if (AvatarIndex) Stored.Icon = static_cast<int16_t>(AvatarIndex(Stored.IconId));
  Stored.SessionId = Record.SessionId;
  Stored.MachineId = Record.MachineId;
}

void TUserInfoList::Insert(const TUserRecord& Record) {
  if (Record.UserId == 0) return;
  const int at = IndexOf(Record.UserId);
  if (at >= 0) {
    Merge(*users_[at], Record);
    return;
  }
  auto stored = std::make_unique<TUserRecord>(Record);
  if (AvatarIndex) stored->Icon = static_cast<int16_t>(AvatarIndex(stored->IconId));
  // Turns the negative result of IndexOf back into a position, which keeps the order that the
  // binary search relies on.
  users_.insert(users_.begin() + (-at - 1), std::move(stored));
}

void TUserInfoList::AddOrUpdate(const TUserRecord& Record) {
  if (Record.UserId == 0) return;
  Insert(Record);
  Changed();
}

// Unlike AddOrUpdate it does not add: an unknown user gives false and no notice.
bool TUserInfoList::Update(const TUserRecord& Record) {
  const int at = IndexOf(Record.UserId);
  if (at < 0) return false;
  Merge(*users_[at], Record);
  Changed();
  return true;
}

void TUserInfoList::Remove(const TUserRecord& Record) {
  // While Frozen is set, users stay listed and no change is reported. Clear and Assign lift it.
  if (Frozen) return;
  const int at = IndexOf(Record.UserId);
  if (at >= 0) users_.erase(users_.begin() + at);
  Frozen = 0;
  Changed();
}

void TUserInfoList::Clear() {
  users_.clear();
  Frozen = 0;
  Changed();
}

void TUserInfoList::Assign(const std::vector<TUserRecord>& Records, int32_t SelfId) {
  users_.clear();
  Frozen = 0;
  // Starts at 1 because element 0 is the leading one that ParseTagReply fills before the first
  // User_ID line.
  for (size_t i = 1; i < Records.size(); ++i) {
    Insert(Records[i]);
    // Id 0 is nobody: an entry without a UserID line never becomes the own user.
    if (Records[i].UserId == SelfId && SelfId != 0) OwnUser = Records[i];
  }
  Changed();
}

void TUserInfoList::ClearStars() {
  for (auto& u : users_) u->Stars = 0;
  Changed();
}

void TUserInfoList::SetHandUps(std::vector<int32_t> Ids) {
  HandUps = std::move(Ids);
  if (OnHandsChange) OnHandsChange(*this);
}

std::string TUserInfoList::GetRoleSuffix(const TUserRecord& Record) const {
  static const std::string me = rtl::Gbk("(我)"), admin = rtl::Gbk("(管理员)"), student = rtl::Gbk("(学生)"),
                           teacher = rtl::Gbk("(老师)");
  // The own user is tested first, so the level does not matter there. For others, 9 and up is the
  // administrator, 5 to 8 a teacher, and below 5 a student.
  if (Record.UserId == OwnUser.UserId) return GetUiText(95, me);
  if (Record.Level >= 9) return GetUiText(96, admin);
  if (Record.Level < 5) return GetUiText(98, student);
  return GetUiText(97, teacher);
}

std::string TUserInfoList::GetDisplayName(const TUserRecord& Record) { return DisplayNameOf(Record); }

void TUserInfoList::MakeCaption(TUserInfoItem& Item, const TTextWidth& Measure, int Width) const {
  Item.Caption = rtl::CutGbk(CutCaption(Item.DisplayName, Item.RoleSuffix, Width, Measure), 100);
}

TUserInfoItem TUserInfoList::MakeItem(const TUserRecord& Record, const TTextWidth& Measure, int Width) const {
  TUserInfoItem item;
  item.UserId = Record.UserId;
  item.DisplayName = rtl::CutGbk(GetDisplayName(Record), 255);
  item.RoleSuffix = rtl::CutGbk(GetRoleSuffix(Record), 30);
  MakeCaption(item, Measure, Width);
  item.Level = static_cast<uint8_t>(Record.Level & 0xFF);
  item.RoomId = Record.GroupId;
  item.IconIndex = Record.Icon;
  item.OnLine = Record.MachineId != 0 ? 1 : 0;
  return item;
}

// Negative means that New goes before Old, positive that it goes after. The own user comes first,
// then higher levels, then names in byte order.
int TUserInfoList::CompareItems(const TUserInfoItem& Old, const TUserInfoItem& New) const {
  if (Old.UserId == OwnUser.UserId) return 1;
  if (New.UserId == OwnUser.UserId) return -1;
  if (New.Level != Old.Level) return New.Level > Old.Level ? -1 : 1;
  // GBK's byte order puts the common characters in their reading order.
  const int names = New.DisplayName.compare(Old.DisplayName);
  return names < 0 ? -1 : names > 0 ? 1 : 0;
}

// Items must not be empty. The search narrows to two neighbours, and the new item goes before,
// between or after them. With levels 9, 7, 5 and a new 6 it ends between 7 and 5, so the item is
// inserted at 2.
void TUserInfoList::PlaceItem(std::vector<TUserInfoItem>& Items, TUserInfoItem Item) const {
  int low = 0, high = static_cast<int>(Items.size()) - 1;
  while (high - low > 1) {
    const int middle = (high + low) / 2;
    if (CompareItems(Items[middle], Item) < 0) high = middle;
    else low = middle;
  }
  int at = high;
  if (CompareItems(Items[low], Item) < 0) at = low;
  else if (CompareItems(Items[high], Item) > 0) at = high + 1;
  Items.insert(Items.begin() + at, std::move(Item));
}

void TUserInfoList::BuildItems(const TTextWidth& Measure, int Width, std::vector<TUserInfoItem>& Items) const {
  // Has to come before the positions are noted below, since a later erase would shift them.
  std::erase_if(Items, [this](const TUserInfoItem& item) { return IndexOf(item.UserId) < 0; });
  // A user already shown is refreshed where it stands, found by its id: a search
  // by sort order misses an item that sorts like its neighbours or whose level or
  // name changed since, and would show the user twice.
  std::unordered_map<int32_t, size_t> shown;
  for (size_t i = 0; i < Items.size(); ++i) shown.emplace(Items[i].UserId, i);
  // New users are placed after the loop: an insert within it would shift the noted positions, and
  // the search should compare with refreshed rows.
  std::vector<const TUserRecord*> joined;
  for (const auto& user : users_) {
    const auto it = shown.find(user->UserId);
    if (it != shown.end()) Items[it->second] = MakeItem(*user, Measure, Width);
    else joined.push_back(user.get());
  }
  for (const TUserRecord* user : joined) {
    TUserInfoItem item = MakeItem(*user, Measure, Width);
    if (Items.empty()) Items.push_back(std::move(item));
    else PlaceItem(Items, std::move(item));
  }
}

void TUserInfoList::BuildHandItems(const TTextWidth& Measure, int Width, std::vector<TUserInfoItem>& Items) {
  Items.clear();
  // Ids of users who left are dropped from HandUps itself, so the lookup in the next line finds
  // every id. The rows keep the order of HandUps.
  std::erase_if(HandUps, [this](int32_t id) { return IndexOf(id) < 0; });
  for (int32_t id : HandUps) Items.push_back(MakeItem(*users_[IndexOf(id)], Measure, Width));
}

}  // namespace vizu
