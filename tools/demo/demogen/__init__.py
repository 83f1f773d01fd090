"""Demo content generator: pictures, sheets, skeletons, sounds, fonts and texts from manifests."""
