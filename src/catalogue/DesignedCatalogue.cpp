// FillDesignedCatalogue lives apart from the other catalogue operations so that code using only
// those does not pull in the built-in catalogue.
#include "catalogue/BuiltinCatalogue.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"

void FillDesignedCatalogue(TsListView& list) {
    const TListUpdateGuard update(list);
    for (const TCountryGroup& group : CountryGroups())
        list.AddGroup(group.Header, group.TitleImage);
    for (TListItem& station : BuiltinStations())
        list.AddItem(std::move(station));
    list.SetGroupView(true);
}
