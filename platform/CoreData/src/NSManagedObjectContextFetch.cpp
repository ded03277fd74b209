// Fetching: the SQL a request becomes, the context's unsaved changes merged
// into its results, and the result types.
#include <algorithm>
#include <limits>

#include "CDAccess.h"
#include "CDQuery.h"
#include "CDStore.h"
#include "CoreData/CoreDataErrors.h"
#include "CoreData/NSExpressionDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSExpression.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSSortDescriptor.h"
#include "Foundation/NSString.h"

namespace {

using Objects = std::vector<std::shared_ptr<NSManagedObject>>;

// The objects of a fetch with a batch size: primary keys from the fetch, the
// objects and their rows read one batch at a time as elements are first touched.
class CDBatchedArray : public NSArray {
public:
    // keys_ must stay declared before made_: members are initialised in declaration order, and
    // made_ takes its length from the keys_ already moved in. batchSize must be above zero because
    // objectAtIndex divides by it; executeFetchRequest builds this array only when
    // fetchBatchSize() is positive.
    CDBatchedArray(std::shared_ptr<NSManagedObjectContext> context, std::shared_ptr<NSPersistentStore> store,
                   const CDEntityLayout& entity, std::vector<int64_t> keys, std::size_t batchSize, bool fire)
        : context_(std::move(context)),
          store_(std::move(store)),
          entity_(entity),
          keys_(std::move(keys)),
          made_(keys_.size()),
          batchSize_(batchSize),
          fire_(fire) {}

    // Known from the keys alone, so asking for the count reads no rows and makes no objects.
    std::size_t count() const override { return keys_.size(); }

    // An empty slot in made_ means its batch has not been loaded yet. Loading fills the slots of
    // the whole batch, so neighbouring elements are then returned without another read.
    id objectAtIndex(std::size_t index) const override {
        if (index >= keys_.size()) raiseOutOfRange("objectAtIndex:", index);
        if (!made_[index]) loadBatch(index / batchSize_);
        return made_[index];
    }

    std::string className() const override { return "NSArray"; }

private:
    // Makes the objects of one batch, reads the missing rows with a single readRows call, then
    // fills the objects and, if asked, fires them. It is const because it runs from objectAtIndex,
    // which is why made_ is mutable.
    void loadBatch(std::size_t batch) const {
        const std::size_t begin = batch * batchSize_;
        // The last batch may be short. With 25 keys and a batch size of 10, index 23 gives batch
        // 2, so begin is 20 and end is min(25, 30) = 25.
        const std::size_t end = std::min(keys_.size(), begin + batchSize_);
        auto coordinator = context_->persistentStoreCoordinator();
        if (!coordinator)
            NSException::raise(NSObjectInaccessibleException, "The store of the fetched objects has been removed");
        std::unordered_map<int64_t, CDRow> rows;
        {
            // Batches load long after executeFetchRequest has released this mutex, so the array
            // takes it again for its own store access. The backend is also looked up afresh, since
            // the store may have been removed in the meantime.
            std::lock_guard<std::recursive_mutex> guard(CDAccess::coordinatorMutex(*coordinator));
            CDStore* backend = CDAccess::backend(*store_);
            if (!backend)
                NSException::raise(NSObjectInaccessibleException, "The store of the fetched objects has been removed");
            std::vector<int64_t> wanted;
            for (std::size_t i = begin; i < end; ++i) {
                auto object = CDAccess::objectFor(*context_, backend->idFor(entity_, keys_[i]));
                made_[i] = object;
                // Only faults without a row are read. An object the context already holds with
                // data keeps that data and costs no read.
                if (!CDAccess::hasRow(*object) && object->isFault()) wanted.push_back(keys_[i]);
            }
            if (!backend->readRows(entity_, wanted, [&](int64_t key, CDRow&& row) { rows[key] = std::move(row); }))
                NSException::raise(NSObjectInaccessibleException,
                                   "The fetched rows cannot be read: " + backend->database().message());
        }
        // A key may have no entry in rows, either because it was not wanted or because the store
        // returned no row for it. Such an object is left as it is, though it is still passed to
        // tryFire when fire_ is set.
        for (std::size_t i = begin; i < end; ++i) {
            auto& object = static_cast<NSManagedObject&>(*made_[i]);
            auto row = rows.find(keys_[i]);
            if (row != rows.end()) CDAccess::fillRow(object, std::move(row->second));
            if (fire_) CDAccess::tryFire(object);
        }
    }

    std::shared_ptr<NSManagedObjectContext> context_;
    std::shared_ptr<NSPersistentStore> store_;
    // Held by reference, so the layout must outlive the array.
    const CDEntityLayout& entity_;
    std::vector<int64_t> keys_;
    // Parallel to keys_: made_[i] is the object for keys_[i], or null until its batch is loaded.
    mutable std::vector<id> made_;
    std::size_t batchSize_;
    bool fire_;
};

// One requested column of a dictionary result.
struct Column {
    std::string name;
    // -1 when the column is not a direct property. Readers test objectID first, then slot >= 0,
    // and fall back to keyPath, so a column with neither of the first two must carry a key path.
    int slot = -1;          // a property of the entity
    bool objectID = false;  // SELF
    std::string keyPath;    // another key path
};

// Turns propertiesToFetch into columns. Elements may be property names, property descriptions or
// expression descriptions; anything else raises NSInvalidArgumentException, as do unknown names
// and to-many relationships given by name or description.
std::vector<Column> dictionaryColumns(const CDEntityLayout& entity, const std::shared_ptr<NSArray>& properties) {
    std::vector<Column> columns;
    auto propertyColumn = [&](const std::string& name) {
        const int slot = entity.slot(name);
        if (slot < 0)
            NSException::raise(NSInvalidArgumentException,
                               "propertiesToFetch: " + name + " is not a property of " + entity.name);
        if (entity.slots[static_cast<std::size_t>(slot)].isToMany())
            NSException::raise(NSInvalidArgumentException,
                               "propertiesToFetch: the to-many relationship " + name + " cannot be fetched");
        columns.push_back({name, slot, false, {}});
    };
    // With nothing requested, the result holds every slot listed in the entity's columnSlots.
    if (!properties || !properties->count()) {
        for (int index : entity.columnSlots)
            columns.push_back({entity.slots[static_cast<std::size_t>(index)].name, index, false, {}});
        return columns;
    }
    for (const auto& element : *properties) {
        if (auto name = as<NSString>(element)) {
            propertyColumn(name->text());
        } else if (auto expression = as<NSExpressionDescription>(element)) {
            auto inner = expression->expression();
            if (inner && inner->expressionType() == NSExpressionType::NSEvaluatedObjectExpressionType) {
                columns.push_back({expression->name(), -1, true, {}});
            } else if (inner && inner->expressionType() == NSExpressionType::NSKeyPathExpressionType) {
                // A key path that names a property of the entity gets its slot and can be read
                // straight from a row. Any other path gets -1, which makes executeFetchRequest go
                // through objects and valueForKeyPath.
                columns.push_back({expression->name(), entity.slot(inner->keyPath()), false, inner->keyPath()});
            } else {
                NSException::raise(NSInvalidArgumentException,
                                   "propertiesToFetch: the expression of " + expression->name() + " is not supported");
            }
        } else if (auto property = as<NSPropertyDescription>(element)) {
            propertyColumn(property->name());
        } else {
            NSException::raise(NSInvalidArgumentException, "propertiesToFetch holds " + element->descriptionText());
        }
    }
    return columns;
}

// Builds one dictionary from an object, for fetches whose rows cannot be used directly. Values
// come from the object's current state, so unsaved changes show in it.
std::shared_ptr<NSDictionary> dictionaryOf(NSManagedObject& object, const std::vector<Column>& columns) {
    auto result = NSMutableDictionary::dictionary();
    // Fired before the loop, because CDAccess::current reads a slot of the object rather than
    // asking for the value by key.
    CDAccess::fire(object);
    for (const auto& column : columns) {
        id value;
        if (column.objectID) {
            value = object.objectID();
        } else if (column.slot >= 0) {
            value = CDAccess::current(object, column.slot);
        } else {
            value = object.valueForKeyPath(column.keyPath);
        }
        // A null value leaves its key out of the dictionary, so rows of one result can have
        // different key sets.
        if (value) result->setObjectForKey(value, column.name);
    }
    return result;
}

// Store rows first, by primary key; then the unsaved inserts, in the order they were inserted.
struct Position {
    bool inserted;
    // A primary key when inserted is false, a running insertion number when it is true. The two
    // ranges are never compared with each other: {false, 900} sorts before {true, 0} on the flag
    // alone.
    int64_t order;
    bool operator<(const Position& other) const { return inserted != other.inserted ? !inserted : order < other.order; }
};

}  // namespace

namespace {

// The working state of one fetch or count. prepareFetch must fill it and return true before run,
// objects or sqlError is called, since these use backend and entity without a null check. Context
// and request are held by reference and must outlive it.
struct Fetch {
    Fetch(NSManagedObjectContext& c, const NSFetchRequest& r)
        : context(c), request(r), limit(r.fetchLimit()), offset(r.fetchOffset()), sort(r.sortDescriptors()) {}

    NSManagedObjectContext& context;
    const NSFetchRequest& request;
    // Zero means no limit, both in the SQL window and in the in-memory merge.
    std::size_t limit;
    std::size_t offset;
    std::shared_ptr<NSArray> sort;
    const CDEntityLayout* entity = nullptr;
    std::shared_ptr<NSPersistentStore> store;
    CDStore* backend = nullptr;
    CDQuery query;
    // Unsaved changes of the entity that the results must reflect.
    Objects changed;                       // inserted and updated, not deleted
    std::unordered_set<int64_t> excluded;  // primary keys judged in memory or deleted
    // Filled for unsaved inserts only, so finding an object here is what marks it as inserted in
    // position().
    std::unordered_map<const NSManagedObject*, int64_t> insertOrder;

    // Excluded keys count as well as changed objects: a context with only deletions has nothing to
    // merge in, yet its deleted rows must still be kept out.
    bool hasPending() const { return !changed.empty() || !excluded.empty(); }

    std::shared_ptr<NSError> sqlError() const {
        const CDDatabase& db = backend->database();
        // The low byte of an extended SQLite code is its primary code. For example, 267
        // (SQLITE_CORRUPT_VTAB) & 0xff is 11, which is SQLITE_CORRUPT, so the variants of
        // corruption are all recognised.
        const int primary = db.resultCode() & 0xff;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
            return CDSQLite::cocoaError(NSFileReadCorruptFileError, "The store is damaged: " + db.message(),
                                        db.resultCode(), db.message());
        return CDSQLite::cocoaError(NSSQLiteError, "The fetch failed: " + db.message(), db.resultCode(), db.message());
    }

    // The WHERE condition: the predicate's, less the rows the context's changes
    // stand in for (their keys bound as one JSON array after the predicate's parameters).
    std::string condition() const {
        if (excluded.empty()) return query.where;
        const std::string notExcluded = "t0.Z_PK NOT IN (SELECT value FROM json_each(?))";
        // The parentheses matter when the predicate has an OR at its top level: AND binds tighter,
        // so without them the exclusion would apply only to the last alternative.
        return query.where.empty() ? notExcluded : "(" + query.where + ") AND " + notExcluded;
    }

    // Must agree with condition(): the placeholder for the excluded keys exists exactly when
    // excluded is not empty, and it follows those of the predicate.
    void bind(sqlite3_stmt* statement) const {
        query.bind(statement);
        if (excluded.empty()) return;
        std::string keys = "[";
        for (int64_t key : excluded) {
            // A size above 1 means a key already follows the bracket, so the keys 4 and 9 become
            // "[4,9]" with no leading comma.
            if (keys.size() > 1) keys += ',';
            keys += std::to_string(key);
        }
        keys += ']';
        // SQLite indexes parameters from 1, so with two predicate parameters the array is bound at
        // index 3. SQLITE_TRANSIENT makes SQLite copy the text, which is needed because keys is
        // gone before the statement is stepped.
        sqlite3_bind_text(statement, static_cast<int>(query.parameters.size()) + 1, keys.data(),
                          static_cast<int>(keys.size()), SQLITE_TRANSIENT);
    }

    // How many stored rows to read: all of them (0), or the first `rows` after `skip`.
    struct Window {
        std::size_t rows = 0;
        std::size_t skip = 0;
    };

    std::string sql(const std::string& columns, Window window) const {
        std::string text = "SELECT " + columns + " FROM " + query.from;
        const std::string where = condition();
        if (!where.empty()) text += " WHERE " + where;
        text += " ORDER BY " + query.orderBy;
        if (window.rows || window.skip) {
            // SQLite accepts OFFSET only after a LIMIT, and a negative limit means none. An offset
            // of 5 without a limit becomes "LIMIT -1 OFFSET 5".
            text += " LIMIT " + (window.rows ? std::to_string(window.rows) : std::string("-1"));
            if (window.skip) text += " OFFSET " + std::to_string(window.skip);
        }
        return text;
    }

    // The request's own offset and limit, for a query whose rows are the result.
    Window requested() const { return {limit, offset}; }

    // Runs the query: each row's primary key (and its row when withRows). False on an SQL failure.
    bool run(Window window, bool withRows, const std::function<void(int64_t, CDRow*)>& each) {
        CDDatabase& db = backend->database();
        // Column 0 must be the primary key in both forms. With rows, the entity's own columns
        // follow it, which is why rowFrom starts at column 1.
        sqlite3_stmt* statement = db.statement(sql(withRows ? CDStore::rowColumns(*entity, "t0") : "t0.Z_PK", window));
        if (!statement) return false;
        CDStatementScope scope(statement);
        bind(statement);
        int rc;
        while ((rc = db.step(statement)) == SQLITE_ROW) {
            const int64_t key = sqlite3_column_int64(statement, 0);
            if (withRows) {
                CDRow row;
                backend->rowFrom(statement, 1, *entity, row);
                // The row lives only for this iteration. A callback that wants to keep it has to
                // move or copy its contents out before returning.
                each(key, &row);
            } else {
                each(key, nullptr);
            }
        }
        // The loop ends on any code but SQLITE_ROW, and only SQLITE_DONE means the rows were
        // complete. After a failure the callback may already have received some rows, so callers
        // drop what they collected.
        return rc == SQLITE_DONE;
    }

    std::shared_ptr<NSManagedObject> objectForRow(int64_t key, CDRow* row) {
        auto object = CDAccess::objectFor(context, backend->idFor(*entity, key));
        // The row goes only into a fault that has none. An object already loaded in the context
        // keeps its state, including unsaved edits that the stored row does not have.
        if (row && !CDAccess::hasRow(*object) && object->isFault()) CDAccess::fillRow(*object, std::move(*row));
        return object;
    }

    Position position(const NSManagedObject& object) const {
        auto found = insertOrder.find(&object);
        // Looked up here before the primary key, because an insert may still have a temporary ID.
        // An insert with a permanent ID also stays among the inserts.
        if (found != insertOrder.end()) return {true, found->second};
        return {false, CDAccess::primaryKey(*object.objectID())};
    }

    // -1, 0 or 1 by the sort descriptors, then by store order.
    int compare(const std::shared_ptr<NSManagedObject>& a, const std::shared_ptr<NSManagedObject>& b) const {
        if (sort) {
            for (const auto& element : *sort) {
                const auto result = static_cast<const NSSortDescriptor&>(*element).compareObject(a, b);
                if (result != NSComparisonResult::NSOrderedSame) return static_cast<int>(result);
            }
        }
        // The position breaks ties between the descriptors, giving objects with equal sort values
        // a fixed order, so that pages cut by offset and limit do not depend on how the lists were
        // built.
        const Position pa = position(*a), pb = position(*b);
        return pa < pb ? -1 : (pb < pa ? 1 : 0);
    }

    // The objects: store rows and changed objects, filtered, ordered and cut to offset and limit.
    bool objects(Objects& result) {
        // Any one of three things rules out using the SQL rows as they are: unsaved changes, a
        // part of the predicate left to evaluate in memory, or an order SQL did not produce.
        const bool inMemory = hasPending() || query.residual || !query.sortedInSQL;
        // Rows SQL filters and orders completely: with unsaved changes to merge in, the
        // first offset + limit of them are all the result can take from the store.
        Window window = requested();
        // With offset 5 and limit 10, 15 stored rows are enough: pending objects can only push
        // stored ones further back. The offset is left to the merge, which must skip over both
        // lists. If filtering or sorting remains to be done in memory, or there is no limit, every
        // row is read.
        if (inMemory) window = query.residual || !query.sortedInSQL || !limit ? Window{} : Window{offset + limit, 0};
        Objects stored;
        // Evaluating the residual and sorting in memory both look at property values, so rows are
        // then read with the keys even if the request did not ask for property values.
        const bool withRows = request.includesPropertyValues() || query.residual || !query.sortedInSQL;
        if (!run(window, withRows, [&](int64_t key, CDRow* row) { stored.push_back(objectForRow(key, row)); }))
            return false;
        if (!inMemory) {
            result = std::move(stored);
            return true;
        }
        if (query.residual) {
            Objects kept;
            for (auto& object : stored)
                if (query.residual->evaluateWithObject(object)) kept.push_back(std::move(object));
            stored = std::move(kept);
        }
        // SQL never tested the changed objects in their present state, so they are judged by
        // query.predicate here, not just by the residual.
        Objects mine;
        for (const auto& object : changed)
            if (!query.predicate || query.predicate->evaluateWithObject(object)) mine.push_back(object);
        auto less = [this](const auto& a, const auto& b) { return compare(a, b) < 0; };
        std::stable_sort(mine.begin(), mine.end(), less);
        // The merge needs both lists in compare() order. Stored rows already sorted by SQL are
        // taken as they come.
        if (!query.sortedInSQL) std::stable_sort(stored.begin(), stored.end(), less);
        // Merge the two ordered lists, stopping at the limit.
        const std::size_t most = limit ? limit : std::numeric_limits<std::size_t>::max();
        std::size_t i = 0, j = 0, skipped = 0;
        // Skipped elements are consumed without being added to result, so the offset does not use
        // up the limit. Result must be empty on entry, as its size is what is measured against the
        // limit.
        while ((i < stored.size() || j < mine.size()) && result.size() < most) {
            // A stored object is taken when the pending list is used up or when it does not sort
            // after the next pending one.
            const bool takeStored = j == mine.size() || (i < stored.size() && compare(stored[i], mine[j]) <= 0);
            auto& next = takeStored ? stored[i++] : mine[j++];
            if (skipped < offset) {
                ++skipped;
                continue;
            }
            result.push_back(next);
        }
        return true;
    }
};

// Finds the entity by object or by name and insists that it is the very instance held by the
// coordinator's model. prepareFetch relies on this, since it matches objects to the entity by
// pointer.
std::shared_ptr<NSEntityDescription> requestEntity(const NSManagedObjectContext& context,
                                                   const NSFetchRequest& request) {
    auto coordinator = context.persistentStoreCoordinator();
    if (!coordinator)
        NSException::raise(NSInternalInconsistencyException,
                           "The context has no persistent store coordinator to fetch from");
    auto entity = request.entity();
    if (!entity) entity = coordinator->managedObjectModel()->entityNamed(request.entityName());
    if (!entity || coordinator->managedObjectModel()->entityNamed(entity->name()) != entity)
        NSException::raise(NSInvalidArgumentException,
                           "executeFetchRequest: the model has no entity named '" + request.entityName() + "'");
    return entity;
}

}  // namespace

// Prepares a fetch: the store, the SQL and the unsaved changes that matter.
static bool prepareFetch(Fetch& fetch, const std::shared_ptr<NSEntityDescription>& entity) {
    NSManagedObjectContext& context = fetch.context;
    fetch.entity = CDAccess::layout(*entity);
    fetch.store = CDAccess::storeForEntity(*context.persistentStoreCoordinator(), *entity);
    fetch.backend = fetch.store ? CDAccess::backend(*fetch.store) : nullptr;
    // Without a usable store there is nothing to query. Callers treat false as an empty result or
    // a count of zero and set no error.
    if (!fetch.backend) return false;
    CDQueryBuilder builder(*fetch.entity, *fetch.backend);
    fetch.query = builder.build(fetch.request.predicate(), fetch.sort);
    // Returning here leaves changed and excluded empty, so hasPending() is false and the results
    // follow the stored rows alone.
    if (!fetch.request.includesPendingChanges()) return true;
    CDContextState& state = CDAccess::state(context);
    for (const auto& object : state.updated.objects()) {
        if (object->entity() != entity) continue;
        // An updated object is both excluded and listed as changed: its stored row may match where
        // its current values do not, or the reverse, so only the object in memory is judged.
        fetch.excluded.insert(CDAccess::primaryKey(*object->objectID()));
        fetch.changed.push_back(object);
    }
    for (const auto& object : state.deleted.objects())
        if (object->entity() == entity) fetch.excluded.insert(CDAccess::primaryKey(*object->objectID()));
    // Numbers only the inserts of this entity, from 0, in the order the context lists them.
    // position() uses these numbers as the tie-break among inserts.
    int64_t order = 0;
    for (const auto& object : state.inserted.objects()) {
        if (object->entity() != entity) continue;
        fetch.insertOrder[object.get()] = order++;
        fetch.changed.push_back(object);
        // An insert that already has a permanent ID has a primary key, which is excluded so that
        // the object cannot also come back as a stored row.
        if (!object->objectID()->isTemporaryID()) fetch.excluded.insert(CDAccess::primaryKey(*object->objectID()));
    }
    return true;
}

std::shared_ptr<NSArray> NSManagedObjectContext::executeFetchRequest(const std::shared_ptr<NSFetchRequest>& request,
                                                                     std::shared_ptr<NSError>* error) {
    if (!request) NSException::raise(NSInvalidArgumentException, "executeFetchRequest: nil request");
    auto entity = requestEntity(*this, *request);
    // The mutex is recursive, so the nested call to countForFetchRequest below can lock it again
    // on the same thread. It is held until the results are built.
    std::lock_guard<std::recursive_mutex> guard(CDAccess::coordinatorMutex(*coordinator_));
    Fetch fetch(*this, *request);
    if (!prepareFetch(fetch, entity)) {
        if (request->resultType() == NSCountResultType)
            return NSArray::arrayWithObjects({NSNumber::numberWithUnsignedLong(0)});
        return NSArray::array();
    }
    auto failed = [&] {
        NSSetError(error, fetch.sqlError());
        return nullptr;
    };
    const NSFetchRequestResultType type = request->resultType();
    if (type == NSCountResultType) {
        const std::size_t count = countForFetchRequest(request, error);
        if (count == NSNotFound) return nullptr;
        return NSArray::arrayWithObjects({NSNumber::numberWithUnsignedLong(count)});
    }
    // When true, the rows SQL returns are exactly the result, offset and limit included. The
    // shortcuts below depend on it; all other cases go through Fetch::objects.
    const bool direct = !fetch.hasPending() && !fetch.query.residual && fetch.query.sortedInSQL;
    std::vector<id> results;
    // Object IDs are made from the primary keys alone, so no managed objects are created.
    if (direct && type == NSManagedObjectIDResultType) {
        if (!fetch.run(fetch.requested(), false,
                       [&](int64_t key, CDRow*) { results.push_back(fetch.backend->idFor(*fetch.entity, key)); }))
            return failed();
        return std::make_shared<NSArray>(std::move(results));
    }
    // Only the keys are read now. Batching applies to direct fetches alone, because merging with
    // unsaved changes needs the objects themselves.
    if (direct && type == NSManagedObjectResultType && request->fetchBatchSize() > 0) {
        std::vector<int64_t> keys;
        if (!fetch.run(fetch.requested(), false, [&](int64_t key, CDRow*) { keys.push_back(key); })) return failed();
        return std::make_shared<CDBatchedArray>(std::static_pointer_cast<NSManagedObjectContext>(self()), fetch.store,
                                                *fetch.entity, std::move(keys), request->fetchBatchSize(),
                                                !request->returnsObjectsAsFaults());
    }
    if (direct && type == NSDictionaryResultType) {
        const auto columns = dictionaryColumns(*fetch.entity, request->propertiesToFetch());
        bool plain = true;
        // A single column that needs a key path sends the whole request through objects, since a
        // row holds only the entity's own slots.
        for (const auto& column : columns) plain = plain && (column.objectID || column.slot >= 0);
        if (plain) {
            const bool ok = fetch.run(fetch.requested(), true, [&](int64_t key, CDRow* row) {
                auto dictionary = NSMutableDictionary::dictionary();
                for (const auto& column : columns) {
                    id value = column.objectID ? id(fetch.backend->idFor(*fetch.entity, key))
                                               : row->values[static_cast<std::size_t>(column.slot)];
                    if (value) dictionary->setObjectForKey(value, column.name);
                }
                results.push_back(dictionary);
            });
            if (!ok) return failed();
            return std::make_shared<NSArray>(std::move(results));
        }
    }
    Objects objects;
    if (!fetch.objects(objects)) return failed();
    switch (type) {
        case NSManagedObjectIDResultType:
            for (const auto& object : objects) results.push_back(object->objectID());
            break;
        case NSDictionaryResultType: {
            const auto columns = dictionaryColumns(*fetch.entity, request->propertiesToFetch());
            for (const auto& object : objects) results.push_back(dictionaryOf(*object, columns));
            break;
        }
        case NSManagedObjectResultType:
        case NSCountResultType:
            for (const auto& object : objects) {
                // Counts have returned before this point, so this serves managed objects only.
                // Firing happens after the merge, so just the objects within offset and limit are
                // fired.
                if (!request->returnsObjectsAsFaults()) CDAccess::tryFire(*object);
                results.push_back(object);
            }
            break;
    }
    return std::make_shared<NSArray>(std::move(results));
}

// Counts in SQL when the whole predicate could be translated, otherwise fetches the matching
// objects and counts them. NSNotFound reports a failure, with the error set; zero is a valid
// count.
std::size_t NSManagedObjectContext::countForFetchRequest(const std::shared_ptr<NSFetchRequest>& request,
                                                         std::shared_ptr<NSError>* error) {
    if (!request) NSException::raise(NSInvalidArgumentException, "countForFetchRequest: nil request");
    auto entity = requestEntity(*this, *request);
    std::lock_guard<std::recursive_mutex> guard(CDAccess::coordinatorMutex(*coordinator_));
    Fetch fetch(*this, *request);
    if (!prepareFetch(fetch, entity)) return 0;
    auto cut = [&](std::size_t count) {
        const std::size_t offset = request->fetchOffset();
        // The comparison keeps the unsigned subtraction from wrapping: 3 matches with offset 5
        // give 0. With 12 matches, offset 5 and limit 4, 7 remain and 4 are returned.
        count = count > offset ? count - offset : 0;
        return request->fetchLimit() ? std::min(count, request->fetchLimit()) : count;
    };
    if (!fetch.query.residual) {
        // The store counts its rows that match, less those the unsaved changes stand
        // in for; the changed objects that match are judged in memory.
        CDDatabase& db = fetch.backend->database();
        std::string sql = "SELECT count(*) FROM " + fetch.query.from;
        const std::string where = fetch.condition();
        if (!where.empty()) sql += " WHERE " + where;
        sqlite3_stmt* statement = db.statement(sql);
        if (statement) {
            CDStatementScope scope(statement);
            fetch.bind(statement);
            if (db.step(statement) == SQLITE_ROW) {
                auto count = static_cast<std::size_t>(sqlite3_column_int64(statement, 0));
                // If 10 stored rows match and two of them were updated, SQL counts 8. If one of
                // the two still matches in memory, the count becomes 9.
                for (const auto& object : fetch.changed)
                    if (!fetch.query.predicate || fetch.query.predicate->evaluateWithObject(object)) ++count;
                return cut(count);
            }
        }
        NSSetError(error, fetch.sqlError());
        return NSNotFound;
    }
    Objects objects;
    // A second Fetch without offset, limit or sort makes objects() return every match; cut() then
    // applies the offset and limit once. The sort is cleared before prepareFetch, which builds the
    // query from it, as order does not affect a count.
    Fetch all(*this, *request);
    all.limit = all.offset = 0;
    all.sort = nullptr;
    prepareFetch(all, entity);
    if (!all.objects(objects)) {
        NSSetError(error, all.sqlError());
        return NSNotFound;
    }
    return cut(objects.size());
}
