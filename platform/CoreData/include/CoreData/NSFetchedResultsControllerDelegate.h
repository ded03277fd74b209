// What a fetched results controller tells the object that follows it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class NSFetchedResultsController;
class NSFetchedResultsSectionInfo;
class NSIndexPath;
class NSManagedObject;
class NSString;

// The kinds of change (NSFetchedResultsController.h).
enum NSFetchedResultsChangeType : unsigned long;

// Every method is optional: the defaults do nothing, and the index title
// default (nil) leaves the controller's own choice.
class NSFetchedResultsControllerDelegate {
public:
    virtual ~NSFetchedResultsControllerDelegate() = default;

    virtual void controllerWillChangeContent(const std::shared_ptr<NSFetchedResultsController>& controller);
    virtual void controllerDidChangeSection(const std::shared_ptr<NSFetchedResultsController>& controller,
                                            const std::shared_ptr<NSFetchedResultsSectionInfo>& sectionInfo,
                                            std::size_t sectionIndex, NSFetchedResultsChangeType type);
    // indexPath is nil for an insert, newIndexPath nil for a delete.
    virtual void controllerDidChangeObject(const std::shared_ptr<NSFetchedResultsController>& controller,
                                           const std::shared_ptr<NSManagedObject>& object,
                                           const std::shared_ptr<NSIndexPath>& indexPath,
                                           NSFetchedResultsChangeType type,
                                           const std::shared_ptr<NSIndexPath>& newIndexPath);
    virtual void controllerDidChangeContent(const std::shared_ptr<NSFetchedResultsController>& controller);
    virtual std::shared_ptr<NSString> controllerSectionIndexTitleForSectionName(
        const std::shared_ptr<NSFetchedResultsController>& controller, const std::string& sectionName);
};
