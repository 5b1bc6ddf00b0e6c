// Filled in with the skinned model.
