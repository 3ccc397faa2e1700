/*
 * Turns a requested page number into a position in an open recordset, builds the links around it
 * and walks that page's records. The ListingPage from positioning feeds LinkBlock, while the
 * recordset's own cursor carries the position to ShowPageRecords, so positioning comes first.
 */
#include "wap/pages/paging.h"

#include "framework/page_context.h"
#include "wap/framework/request_values.h"

namespace velmora::wap {

ListingPage PositionOnPage(Recordset& rs, int16_t requested_page) {
  // Set before PageCount is read, since the count depends on the page size.
  rs.SetPageSize(kListingPageSize);
  ListingPage at;
  if (rs.RecordCount() <= 0) return at;
  at.empty = false;
  at.page_count = rs.PageCount();
  if (requested_page > at.page_count) {
    at.current = at.page_count;
  } else if (requested_page < 1) {
    at.current = 1;
  } else {
    at.current = requested_page;
  }
  rs.SetAbsolutePage(at.current);
  return at;
}

ListingPage PositionOnRequestedPage(Recordset& rs) { return PositionOnPage(rs, RequestInteger("Page")); }

std::string LinkBlock(const ListingPage& at,
                      const std::function<std::string(int64_t previous)>& first_previous,
                      const std::function<std::string(int64_t next, int64_t last)>& next_last) {
  std::string block;
  if (at.empty) return block;
  if (at.current > 1) block += first_previous(at.current - 1);
  // On page 3 of 5 the callbacks get 2, then 4 and 5; a single page yields an empty block.
  if (at.current != at.page_count) block += next_last(at.current + 1, at.page_count);
  return block;
}

void ShowPageRecords(Recordset& rs, const std::function<void(const Recordset& row)>& show) {
  for (int64_t shown = 0; shown < rs.PageSize() && !rs.Eof(); ++shown) {
    show(rs);
    rs.MoveNext();
  }
}

// References taken from page.recordset must not be used after this; a second call does nothing.
void CloseSharedRecordset() {
  PageContext& page = CurrentPage();
  if (page.recordset) page.recordset->Close();
  page.recordset.reset();
}

}  // namespace velmora::wap
