// The results of a fetch request kept in sections for a list screen, and kept
// current as the context changes, with the changes told to a delegate so the
// screen can animate them.
//
// Results. performFetch runs the request (which must have sort descriptors) in
// the context. Objects are grouped into sections by the value at
// sectionNameKeyPath (its description; nil and NSNull give the name ""): each
// run of consecutive objects with the same name is a section, so the sort
// descriptors must keep a section's objects together (sorting by the section
// key first does). Without a section key path there is exactly one section,
// named "", also when it is empty.
//
// Following changes. While the controller has a delegate it follows
// NSManagedObjectContextObjectsDidChangeNotification of its context, which a
// save (in this context), a merge of another context's save and
// refreshObject post. For each notification that concerns its results it
// updates fetchedObjects and sections first, then tells the delegate:
//   controllerWillChangeContent                            once
//   controllerDidChangeSection ... Delete (old index)      sections that vanished
//   controllerDidChangeSection ... Insert (new index)      sections that appeared
//   controllerDidChangeObject ... Delete (old path, nil)   objects that left the results
//   controllerDidChangeObject ... Insert (nil, new path)   objects that joined them
//   controllerDidChangeObject ... Move (old path, new path)
//   controllerDidChangeObject ... Update (old path, new path)
//   controllerDidChangeContent                             once
// each kind in ascending order of the path it names (moves and updates by the
// new path). Which is which:
// - an inserted object of the request's entity that satisfies the predicate
//   is inserted; an updated or refreshed one that did not belong to the results
//   and now satisfies it is inserted too;
// - a deleted object of the results is deleted; so is an updated or refreshed
//   one that no longer satisfies the predicate;
// - an updated or refreshed object that stays is moved when its section name
//   changed or its place among the objects that stay changed (the fewest such
//   moves are reported, preferring to move objects whose sort key values
//   changed); otherwise it is updated, with its old and new paths (which differ
//   when objects before it came or went).
// Objects that did not change themselves get no event, also when their index
// path shifts. A notification that concerns no object of the results and no
// object that joins them tells the delegate nothing. reset of the context
// (NSInvalidatedAllObjectsKey) fetches again and reports every old object
// deleted and every new one inserted (sections by their names, as above).
// Only the objects' own changes count: a change of a related object that a
// key path of the predicate or of a sort descriptor passes through is not
// seen.
//
// Without a delegate the controller does not follow changes; its results stay
// as performFetch left them (a controller used only to count). The delegate is
// held weakly. The cache name is accepted and kept but no cache is written:
// performFetch always fetches. Use a controller on its context's thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CoreData/NSFetchedResultsControllerDelegate.h"
#include "Foundation/NSObject.h"

class NSArray;
class NSEntityDescription;
class NSError;
class NSFetchedResultsController;
class NSFetchRequest;
class NSIndexPath;
class NSManagedObject;
class NSManagedObjectContext;
class NSNotification;
class NSString;

// The numbers are the platform's.
enum NSFetchedResultsChangeType : unsigned long {
    NSFetchedResultsChangeInsert = 1,
    NSFetchedResultsChangeDelete = 2,
    NSFetchedResultsChangeMove = 3,
    NSFetchedResultsChangeUpdate = 4,
};

// One section of a controller's results, as it was when the controller last
// changed (a later change makes new section objects).
class NSFetchedResultsSectionInfo : public NSObject {
public:
    NSFetchedResultsSectionInfo(std::string name, std::string indexTitle, std::shared_ptr<NSArray> objects);

    const std::string& name() const { return name_; }
    const std::string& indexTitle() const { return indexTitle_; }
    std::size_t numberOfObjects() const;
    std::shared_ptr<NSArray> objects() const { return objects_; }

    std::string className() const override { return "NSFetchedResultsSectionInfo"; }

private:
    std::string name_;
    std::string indexTitle_;
    std::shared_ptr<NSArray> objects_;
};

class NSFetchedResultsController : public NSObject {
public:
    // Raises NSInvalidArgumentException for a nil request or context, or a
    // request without sort descriptors.
    NSFetchedResultsController(std::shared_ptr<NSFetchRequest> request, std::shared_ptr<NSManagedObjectContext> context,
                               std::string sectionNameKeyPath, std::string cacheName);
    static std::shared_ptr<NSFetchedResultsController> initWithFetchRequest(
        std::shared_ptr<NSFetchRequest> request, std::shared_ptr<NSManagedObjectContext> context,
        std::string sectionNameKeyPath = {}, std::string cacheName = {});
    ~NSFetchedResultsController() override;

    std::shared_ptr<NSFetchRequest> fetchRequest() const { return request_; }
    std::shared_ptr<NSManagedObjectContext> managedObjectContext() const { return context_; }
    const std::string& sectionNameKeyPath() const { return sectionNameKeyPath_; }
    const std::string& cacheName() const { return cacheName_; }
    std::shared_ptr<NSFetchedResultsControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<NSFetchedResultsControllerDelegate>& delegate) { delegate_ = delegate; }

    // Fetches (again). False and the fetch's error when it fails, leaving the
    // results as they were.
    [[nodiscard]] bool performFetch(std::shared_ptr<NSError>* error);

    // nil before the first successful performFetch.
    std::shared_ptr<NSArray> fetchedObjects() const { return fetchedObjects_; }
    // Empty before the first successful performFetch.
    std::vector<std::shared_ptr<NSFetchedResultsSectionInfo>> sections() const { return sections_; }
    // Raises NSRangeException when the path names no object.
    std::shared_ptr<NSManagedObject> objectAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath) const;
    // nil when the object is not in the results.
    std::shared_ptr<NSIndexPath> indexPathForObject(const std::shared_ptr<NSManagedObject>& object) const;
    // The delegate's title when it gives one, else the name's first character in
    // upper case ("" for "").
    std::string sectionIndexTitleForSectionName(const std::string& sectionName);

    std::string className() const override { return "NSFetchedResultsController"; }

private:
    // An object of the results with the values it was placed by.
    struct Entry {
        std::shared_ptr<NSManagedObject> object;
        std::string sectionName;
        // The values at the sort descriptors' keys.
        std::vector<id> sortValues;
    };
    struct Section {
        std::string name;
        std::size_t start = 0;
        std::size_t count = 0;
    };
    // The objects with what the controller knew of them, and the sections.
    struct State {
        std::vector<Entry> entries;
        std::vector<Section> sections;
    };

    void contextDidChange(const std::shared_ptr<NSNotification>& notification);
    Entry entryFor(const std::shared_ptr<NSManagedObject>& object) const;
    // Runs of equal names among count objects.
    std::vector<Section> sectionsOf(std::size_t count,
                                    const std::function<const std::string&(std::size_t)>& nameAt) const;
    void install(State state);

    std::shared_ptr<NSFetchRequest> request_;
    std::shared_ptr<NSManagedObjectContext> context_;
    std::shared_ptr<NSEntityDescription> entity_;
    std::string sectionNameKeyPath_;
    std::string cacheName_;
    std::weak_ptr<NSFetchedResultsControllerDelegate> delegate_;
    id observer_;

    State state_;
    std::unordered_map<const NSManagedObject*, std::size_t> positions_;
    std::shared_ptr<NSArray> fetchedObjects_;
    std::vector<std::shared_ptr<NSFetchedResultsSectionInfo>> sections_;
};
