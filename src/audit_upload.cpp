// Upload of audit entries through the sibling's audit object.
