#pragma once
// A room's users, sorted by id, with the room's raised hands and the captions of the
// users panel; the panel asks it for display items: captions cut to a pixel width,
// the own user first, then by level and name.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transport/UserRecords.h"

namespace vizu {

// The pixel width of a text in the panel's font; the panel hands in its canvas's.
using TTextWidth = std::function<int(std::string_view Text)>;
// The avatar table: the index of an icon id's picture, negative when it has none.
using TAvatarIndex = std::function<int32_t(int32_t IconId)>;

struct TUserInfoItem {
  int32_t UserId = 0;
  std::string DisplayName;  // at most 255
  std::string RoleSuffix;   // at most 30
  std::string Caption;      // at most 100: name and suffix cut to the width
  uint8_t Level = 0;
  int32_t RoomId = 0;
  int32_t IconIndex = 0;
  uint8_t OnLine = 0;  // the record has a message handle
};

// Name and suffix as one caption narrower than Width: whole when it fits, else
// the longest head of the name that fits before "..." and the suffix. A GBK
// character is never split.
std::string CutCaption(std::string_view Name, std::string_view Suffix, int Width, const TTextWidth& Measure);

class TUserInfoList {
 public:
  TUserInfoList() = default;
  TUserInfoList(std::string Title, std::string CountLabel, std::string HandsTitle = {},
                std::string HandsCountLabel = {});
  TUserInfoList(const TUserInfoList&) = delete;
  TUserInfoList& operator=(const TUserInfoList&) = delete;

  std::function<void(TUserInfoList& Sender)> OnChange;       // after every change of the users
  std::function<void(TUserInfoList& Sender)> OnHandsChange;  // the raised hands were refilled
  // Without a table the icon index stays as the record brought it.
  TAvatarIndex AvatarIndex;

  TUserRecord OwnUser;
  uint8_t Frozen = 0;  // while set, removals are ignored
  std::vector<int32_t> HandUps;  // in the order the room session reports them
  std::string Title, CountLabel, HandsTitle, HandsCountLabel;

  // The stored record, which callers may change in place; when found and Kind is 0
  // or more, Kind goes into its list-kind field.
  TUserRecord* Find(int32_t UserId, int32_t Kind = -1);
  // Position of the user, or -(insertion point) - 1.
  int IndexOf(int32_t UserId) const;
  // A new user is added; a known one with a user name keeps its names, level and
  // room and takes the server id and message handle; one without is replaced.
  // Id 0 is nobody and is ignored.
  void AddOrUpdate(const TUserRecord& Record);
  // A known user only, as AddOrUpdate; true when the user was there.
  bool Update(const TUserRecord& Record);
  void Remove(const TUserRecord& Record);
  void Clear();
  // The list becomes Records[1..] (element 0 is not used); the one with SelfId is
  // also the own user.
  void Assign(const std::vector<TUserRecord>& Records, int32_t SelfId);
  void ClearStars();
  void SetHandUps(std::vector<int32_t> Ids);

  int Count() const { return static_cast<int>(users_.size()); }
  int HandsCount() const { return static_cast<int>(HandUps.size()); }
  const TUserRecord& operator[](int Index) const { return *users_[Index]; }

  std::string GetRoleSuffix(const TUserRecord& Record) const;
  static std::string GetDisplayName(const TUserRecord& Record);
  void MakeCaption(TUserInfoItem& Item, const TTextWidth& Measure, int Width) const;
  TUserInfoItem MakeItem(const TUserRecord& Record, const TTextWidth& Measure, int Width) const;

  // Items becomes the display items of all users: items of users gone are dropped,
  // an item already there is refreshed where it stands, a new user's placed by
  // binary insertion.
  void BuildItems(const TTextWidth& Measure, int Width, std::vector<TUserInfoItem>& Items) const;
  // The items of the raised hands, in order; ids of users no longer here leave the
  // hands.
  void BuildHandItems(const TTextWidth& Measure, int Width, std::vector<TUserInfoItem>& Items);
  // <0 when New sorts before Old, >0 after, 0 neither.
  int CompareItems(const TUserInfoItem& Old, const TUserInfoItem& New) const;

 private:
  // Inserts Item into the sorted non-empty Items.
  void PlaceItem(std::vector<TUserInfoItem>& Items, TUserInfoItem Item) const;
  void Merge(TUserRecord& Stored, const TUserRecord& Record) const;
  void Insert(const TUserRecord& Record);
  void Changed();

  std::vector<std::unique_ptr<TUserRecord>> users_;  // stored records keep their address
};

}  // namespace vizu
